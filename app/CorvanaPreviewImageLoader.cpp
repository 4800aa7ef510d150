/*
 * Fetches preview images over HTTP, decodes them away from the caller and keeps the recently used
 * ones. loadImage() answers from the cache at once, or goes through fetch() and remembers the
 * result. downloadImage() uses the same fetch() with an authorization header but neither reads nor
 * fills the cache. A failed request reaches the caller as a null image.
 */
#include "app/CorvanaPreviewImageLoader.h"

#include "kit/foundation/Dispatch.h"
#include "kit/graphics/Image.h"
#include "kit/net/UrlSession.h"

std::shared_ptr<kit::Image> CorvanaPreviewImageLoader::Cache::find(const std::string& url) {
    auto it = images.find(url);
    if (it == images.end()) return nullptr;
    // splice moves the list node without invalidating iterators, so the one stored in images still
    // points at this url.
    order.splice(order.begin(), order, it->second.second);
    return it->second.first;
}

void CorvanaPreviewImageLoader::Cache::remember(const std::string& url, const std::shared_ptr<kit::Image>& image) {
    // A null image is not kept, so a failed url is requested again next time. Two requests for one
    // url can both end here; the second must not add another node to order, as images can point at
    // only one.
    if (!image || images.count(url)) return;
    order.push_front(url);
    images[url] = {image, order.begin()};
    while (images.size() > kCachedImages) {
        // The key is read from the last node, so the map entry has to go before the node does.
        images.erase(order.back());
        order.pop_back();
    }
}

void CorvanaPreviewImageLoader::fetch(const std::string& url, const std::string& authorization,
                                      std::function<void(std::shared_ptr<kit::Image>)> done) {
    kit::UrlRequest request;
    request.url = url;
    request.timeoutSeconds = kTimeout;
    if (!authorization.empty()) request.headers.set("Authorization", authorization);
    // The callbacks can run after fetch() has returned, so they share ownership of the body and
    // the status.
    auto body = std::make_shared<std::string>();
    auto status = std::make_shared<int32_t>(0);
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [status](const kit::UrlResponse& r) { *status = r.statusCode; };
    callbacks.didReceiveData = [body](const std::string& chunk) { body->append(chunk); };
    callbacks.didComplete = [body, status, done](const std::optional<kit::UrlError>& error) {
        if (error || *status >= 400) {
            done(nullptr);
            return;
        }
        // Decoding a photo takes long enough to be felt in a scrolling list.
        kit::dispatch::async<std::shared_ptr<kit::Image>>([body] { return kit::Image::decode(*body); }, done);
    };
    auto session = kit::UrlSession::create(std::move(request), std::move(callbacks));
    if (!session || !session->start()) done(nullptr);
}

void CorvanaPreviewImageLoader::loadImage(const std::string& url,
                                          std::function<void(std::shared_ptr<kit::Image>, bool fromCache)> completion) {
    if (auto image = cachedImage(url)) {
        completion(image, true);
        return;
    }
    fetch(url, "", [cache = m_cache, url, completion = std::move(completion)](std::shared_ptr<kit::Image> image) {
        cache->remember(url, image);
        completion(image, false);
    });
}

void CorvanaPreviewImageLoader::downloadImage(const std::string& url, const std::string& oauthHeader,
                                              std::function<void(std::shared_ptr<kit::Image>)> completion) {
    fetch(url, oauthHeader, std::move(completion));
}
