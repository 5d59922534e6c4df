#pragma once

namespace engine {
class ClassRegistry;
}

// Describes the download folder's scene components (DownloadManager, AssetsManager) so that
// scene files can place them.
void RegisterDownloadClasses(engine::ClassRegistry& registry);
