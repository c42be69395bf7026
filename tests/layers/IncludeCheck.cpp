// Checks every #include of the programs' sources against the include table
// of docs/ARCHITECTURE.md (the section "Includes, as checked"): a file is
// ruled by the first row whose first column matches it, and each of its
// includes must match the second column, a file of the tree by a pattern or
// an outside header by the name of its library. A source file that no row
// rules is a failure too, so that a new folder gets its row.
//
//   include_check REPOSITORY_ROOT
//
// Patterns: "dir/" is everything below dir, "dir/*.h" a name in dir alone
// ("*" never crosses a "/"), anything else one path. An include in quotes
// is looked for beside the including file, then from the root, then by its
// name anywhere in the tree (the client's assets export their own folder);
// one found nowhere (a generated header) is matched as written.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kSourceFolders[] = {"cards",      "rules",  "net",   "match", "platform",
                                      "autoplayer", "client", "tools", "sides"};

struct Row {
    std::vector<std::string> files;
    std::vector<std::string> allowed;
    std::set<std::string> libraries;
    int line = 0;
};

bool Matches(const std::string& pattern, const std::string& path) {
    if (!pattern.empty() && pattern.back() == '/') return path.rfind(pattern, 0) == 0;
    // Glob with "*" inside one path segment.
    std::size_t p = 0, s = 0, star = std::string::npos, mark = 0;
    while (s < path.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = s;
        } else if (p < pattern.size() && pattern[p] == path[s]) {
            ++p;
            ++s;
        } else if (star != std::string::npos && path[mark] != '/') {
            p = star + 1;
            s = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The library an outside header belongs to: "std", "Qt", "POSIX", ... or "".
std::string LibraryOf(const std::string& header) {
    static const std::set<std::string> cHeaders = {
        "assert.h", "ctype.h", "errno.h",  "float.h",  "inttypes.h", "limits.h",
        "locale.h", "math.h",  "setjmp.h", "signal.h", "stdarg.h",   "stddef.h",
        "stdint.h", "stdio.h", "stdlib.h", "string.h", "time.h"};
    static const std::set<std::string> posix = {"unistd.h", "fcntl.h",  "poll.h",    "pthread.h",
                                                "malloc.h", "netdb.h",  "ifaddrs.h", "dirent.h",
                                                "pwd.h",    "termios.h"};
    auto startsWith = [&](const char* prefix) { return header.rfind(prefix, 0) == 0; };
    if (header.find('/') == std::string::npos && header.find('.') == std::string::npos && header[0] != 'Q')
        return "std";
    if (cHeaders.count(header)) return "std";
    if (header[0] == 'Q') return "Qt";
    if (posix.count(header) || startsWith("sys/") || startsWith("arpa/") || startsWith("netinet/") ||
        startsWith("net/") || startsWith("linux/"))
        return "POSIX";
    if (startsWith("curl/")) return "curl";
    if (startsWith("boost/")) return "Boost";
    if (startsWith("hiredis/")) return "hiredis";
    if (startsWith("nice/") || startsWith("glib") || startsWith("gio/")) return "libnice";
    if (startsWith("openssl/")) return "OpenSSL";
    if (header == "sqlite3.h") return "SQLite";
    return "";
}

std::vector<Row> ReadTable(const fs::path& doc, std::string& error) {
    std::ifstream in(doc);
    if (!in) {
        error = "cannot read " + doc.string();
        return {};
    }
    std::vector<Row> rows;
    std::string line;
    bool inSection = false;
    int number = 0;
    static const std::regex tick("`([^`]+)`");
    static const std::regex word("\\b(Qt|POSIX|curl|Boost|hiredis|libnice|OpenSSL|SQLite)\\b");
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("## ", 0) == 0) {
            inSection = line == "## Includes, as checked";
            continue;
        }
        if (!inSection || line.rfind("|", 0) != 0) continue;
        const std::size_t middle = line.find('|', 1);
        if (middle == std::string::npos) continue;
        const std::string first = line.substr(1, middle - 1);
        const std::string second = line.substr(middle + 1);
        Row row;
        row.line = number;
        for (auto it = std::sregex_iterator(first.begin(), first.end(), tick); it != std::sregex_iterator();
             ++it)
            row.files.push_back((*it)[1]);
        if (row.files.empty()) continue;  // the heading and the rule under it
        for (auto it = std::sregex_iterator(second.begin(), second.end(), tick); it != std::sregex_iterator();
             ++it)
            row.allowed.push_back((*it)[1]);
        // Library names outside the backticks.
        const std::string plain = std::regex_replace(second, tick, " ");
        for (auto it = std::sregex_iterator(plain.begin(), plain.end(), word); it != std::sregex_iterator();
             ++it)
            row.libraries.insert((*it)[1]);
        rows.push_back(row);
    }
    if (rows.empty()) error = doc.string() + " has no table under \"## Includes, as checked\"";
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: include_check REPOSITORY_ROOT\n");
        return 2;
    }
    const fs::path root = argv[1];
    std::string error;
    const std::vector<Row> rows = ReadTable(root / "docs/ARCHITECTURE.md", error);
    if (!error.empty()) {
        std::fprintf(stderr, "include_check: %s\n", error.c_str());
        return 2;
    }

    // Every source file of the programs, by its path from the root.
    std::vector<std::string> sources;
    std::multimap<std::string, std::string> byName;
    for (const char* folder : kSourceFolders) {
        if (!fs::exists(root / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path& p = entry.path();
            if (!entry.is_regular_file() || (p.extension() != ".h" && p.extension() != ".cpp")) continue;
            const std::string relative = fs::relative(p, root).generic_string();
            sources.push_back(relative);
            byName.emplace(p.filename().string(), relative);
        }
    }
    std::sort(sources.begin(), sources.end());

    static const std::regex includeLine(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    int faults = 0;
    for (const std::string& source : sources) {
        const Row* rule = nullptr;
        for (const Row& row : rows) {
            for (const std::string& pattern : row.files)
                if (Matches(pattern, source)) rule = &row;
            if (rule) break;
        }
        if (!rule) {
            std::printf("%s: no row of the include table rules this file\n", source.c_str());
            ++faults;
            continue;
        }
        std::ifstream in(root / source);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, includeLine)) continue;
            const std::string header = m[2];
            if (m[1] == "<") {
                const std::string library = LibraryOf(header);
                if (library == "std" || rule->libraries.count(library)) continue;
                std::printf("%s:%d: <%s> (%s) is not allowed by the include table (line %d)\n",
                            source.c_str(), number, header.c_str(),
                            library.empty() ? "no known library" : library.c_str(), rule->line);
                ++faults;
                continue;
            }
            if (header.size() > 4 && header.compare(header.size() - 4, 4, ".moc") == 0) continue;
            std::string target = header;
            const fs::path beside = fs::path(source).parent_path() / header;
            if (fs::exists(root / beside)) {
                target = beside.lexically_normal().generic_string();
            } else if (!fs::exists(root / header)) {
                const auto [first, last] = byName.equal_range(fs::path(header).filename().string());
                if (first != last && std::next(first) == last) target = first->second;
            }
            const bool allowed =
                std::any_of(rule->allowed.begin(), rule->allowed.end(),
                            [&](const std::string& pattern) { return Matches(pattern, target); });
            if (!allowed) {
                std::printf("%s:%d: \"%s\" is not allowed by the include table (line %d)\n", source.c_str(),
                            number, target.c_str(), rule->line);
                ++faults;
            }
        }
    }
    if (faults) {
        std::printf("%d include(s) break the layers of docs/ARCHITECTURE.md\n", faults);
        return 1;
    }
    std::printf("%zu files follow the include table\n", sources.size());
    return 0;
}
