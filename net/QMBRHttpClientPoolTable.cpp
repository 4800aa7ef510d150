/*
 * Fills the pool's registry with the standard client classes. It runs once, on the registry's
 * first use and ahead of any other registration, and again from resetClientClasses after the slots
 * are emptied. That reset leaves type 3 without a class until the avatar downloader is registered
 * again, so lending it gives null meanwhile.
 */
#include "net/QMBRHttpClientPool.h"
#include "net/BufferClient.h"
#include "net/QMBRExternalServicesClient.h"
#include "net/QMBRImageClient.h"
#include "net/QMBRSchedulerClient.h"
#include "net/QMBRShortenerClient.h"
#include "net/QMBRTwitterClient.h"
#include "net/QMBRTwitterListClient.h"
#include "net/QMBRTwitterStreamClient.h"
#include "net/QMBRTwitterTrendsClient.h"
#include "net/QMBRTwitterUserClient.h"
#include "net/QMBRVideoClient.h"
#include "net/ReadabilityOAuthHttpClient.h"
#include "net/TwitLongerClient.h"

// The standard table of client classes, each under its own kPoolType. Type 3 (QMBRIconDownloader) is not
// listed: the avatar cache registers it (see QMBRHttpClientPool.h), or one line here may.
void QMBRHttpClientPool::registerStandardClientClasses() {
    // Each line writes only the slot of its class's kPoolType, so their order matters only if two
    // share a number, when the later wins. A number outside 0-13 is silently ignored.
    registerClientClass<QMBRTwitterClient>("QMBRTwitterClient");
    registerClientClass<QMBRTwitterStreamClient>("QMBRTwitterStreamClient");
    registerClientClass<QMBRTwitterTrendsClient>("QMBRTwitterTrendsClient");
    registerClientClass<QMBRTwitterUserClient>("QMBRTwitterUserClient");
    registerClientClass<QMBRExternalServicesClient>("QMBRExternalServicesClient");
    registerClientClass<QMBRTwitterListClient>("QMBRTwitterListClient");
    registerClientClass<TwitLongerClient>("TwitLongerClient");
    registerClientClass<QMBRSchedulerClient>("QMBRSchedulerClient");
    registerClientClass<QMBRImageClient>("QMBRImageClient");
    registerClientClass<QMBRVideoClient>("QMBRVideoClient");
    registerClientClass<QMBRShortenerClient>("QMBRShortenerClient");
    registerClientClass<BufferClient>("BufferClient");
    registerClientClass<ReadabilityOAuthHttpClient>("ReadabilityOAuthHttpClient");
}
