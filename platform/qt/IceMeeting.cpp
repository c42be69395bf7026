#include "platform/qt/IceMeeting.h"
