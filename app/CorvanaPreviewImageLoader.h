#pragma once
// The app's loader for tweet media previews: downloads over HTTP, decodes off the main thread and
// keeps recent images in memory, so a preview scrolled back into view shows at once.
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "cells/PreviewImageView.h"

class CorvanaPreviewImageLoader : public PreviewImageLoader {
public:
    static constexpr size_t kCachedImages = 200;
    static constexpr double kTimeout = 20;

    void loadImage(const std::string& url,
                   std::function<void(std::shared_ptr<kit::Image>, bool fromCache)> completion) override;
    void downloadImage(const std::string& url, const std::string& oauthHeader,
                       std::function<void(std::shared_ptr<kit::Image>)> completion) override;

    std::shared_ptr<kit::Image> cachedImage(const std::string& url) { return m_cache->find(url); }

private:
    // Shared with the requests in flight, which may end after the loader was replaced.
    struct Cache {
        std::list<std::string> order;  // most recent first
        std::map<std::string, std::pair<std::shared_ptr<kit::Image>, std::list<std::string>::iterator>> images;
        std::shared_ptr<kit::Image> find(const std::string& url);
        void remember(const std::string& url, const std::shared_ptr<kit::Image>& image);
    };
    static void fetch(const std::string& url, const std::string& authorization,
                      std::function<void(std::shared_ptr<kit::Image>)> done);

    std::shared_ptr<Cache> m_cache = std::make_shared<Cache>();
};
