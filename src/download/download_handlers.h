#pragma once

#include <functional>

#include "download/download_failed_event_arg.h"
#include "download/download_progress_changed_event_arg.h"
#include "download/download_successed_event_arg.h"

// The three optional callbacks of a download; each is called on the main thread from inside the
// download core's per-frame update. An empty handler is skipped.
using DownloadSuccessHandler = std::function<void(const DownloadSuccessedEventArg&)>;
using DownloadFailHandler = std::function<void(const DownloadFailedEventArg&)>;
using DownloadUpdateHandler = std::function<void(const DownloadProgressChangedEventArg&)>;
