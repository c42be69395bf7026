#!/usr/bin/env bash
# Every option a program lists in its --help is described in its manual page.
#   manual-pages.sh BIN_DIR MAN_DIR
set -euo pipefail
bin=$1 man=$2
status=0
for entry in gin:gin.6 gin-sim:gin-sim.1 lobby:lobby.1 autoplayer:autoplayer.6; do
  program=${entry%%:*} page=$man/${entry#*:}
  # Options as the reader sees them: roff writes a minus as \-.
  described=$(sed 's/\\-/-/g' "$page")
  help=$(QT_QPA_PLATFORM=offscreen "$bin/$program" --help 2>&1)
  for option in $(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u); do
    if ! grep -qF -- "$option" <<<"$described"; then
      echo "$page does not describe $program's option $option"
      status=1
    fi
  done
done
[ "$status" = 0 ] && echo "every option of --help is in its manual page"
exit "$status"
