// libcurl opened when the app first uses it, not when the app starts. Linked into the app instead
// of libcurl itself, these definitions stand in for the library's functions that kit calls: the
// first call opens the library and each call goes on to the library's own function.
//
// Why: this build of libcurl brings about thirty libraries with it (TLS, Kerberos, LDAP, SSH, IDN,
// compression), and the dynamic loader mapped, relocated and initialised every one of them before
// the app's first line ran, about a sixth of what the app spends before its first frame. The
// network starts after the first frame, so now they load then.
#define CURL_DISABLE_TYPECHECK  // the real signatures, not the checking macros
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

void* library() {
    static void* handle = [] {
        // Its own symbols stay its own: nothing already loaded binds to them, so its relocations are
        // all it resolves.
        void* h = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            // The package is a dependency of the app: without it nothing of the network can work.
            std::fprintf(stderr, "corvana: cannot open libcurl: %s\n", ::dlerror());
            std::abort();
        }
        return h;
    }();
    return handle;
}

template <typename F>
F resolve(const char* name) {
    void* symbol = ::dlsym(library(), name);
    if (!symbol) {
        std::fprintf(stderr, "corvana: libcurl has no %s\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(symbol);
}

}  // namespace

// Each function is looked up once, on its first call; a function-local static is initialised once
// even when threads race for it.
#define CORVANA_CURL_FORWARD(ret, name, params, args)                          \
    extern "C" ret name params {                                               \
        static const auto real = resolve<ret(*) params>(#name);                \
        return real args;                                                      \
    }

CORVANA_CURL_FORWARD(CURLcode, curl_global_init, (long flags), (flags))
CORVANA_CURL_FORWARD(CURL*, curl_easy_init, (void), ())
CORVANA_CURL_FORWARD(void, curl_easy_cleanup, (CURL * handle), (handle))
CORVANA_CURL_FORWARD(CURLcode, curl_easy_perform, (CURL * handle), (handle))
CORVANA_CURL_FORWARD(const char*, curl_easy_strerror, (CURLcode code), (code))
CORVANA_CURL_FORWARD(void, curl_free, (void* p), (p))
CORVANA_CURL_FORWARD(CURLM*, curl_multi_init, (void), ())
CORVANA_CURL_FORWARD(CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL* easy), (multi, easy))
CORVANA_CURL_FORWARD(CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL* easy), (multi, easy))
CORVANA_CURL_FORWARD(CURLMsg*, curl_multi_info_read, (CURLM * multi, int* left), (multi, left))
CORVANA_CURL_FORWARD(CURLMcode, curl_multi_perform, (CURLM * multi, int* running), (multi, running))
CORVANA_CURL_FORWARD(CURLMcode, curl_multi_poll, (CURLM * multi, struct curl_waitfd* fds, unsigned int n, int ms, int* numfds),
                     (multi, fds, n, ms, numfds))
CORVANA_CURL_FORWARD(CURLMcode, curl_multi_wakeup, (CURLM * multi), (multi))
CORVANA_CURL_FORWARD(struct curl_slist*, curl_slist_append, (struct curl_slist * list, const char* s), (list, s))
CORVANA_CURL_FORWARD(void, curl_slist_free_all, (struct curl_slist * list), (list))
CORVANA_CURL_FORWARD(CURLU*, curl_url, (void), ())
CORVANA_CURL_FORWARD(void, curl_url_cleanup, (CURLU * url), (url))
CORVANA_CURL_FORWARD(CURLUcode, curl_url_get, (CURLU * url, CURLUPart part, char** out, unsigned int flags),
                     (url, part, out, flags))
CORVANA_CURL_FORWARD(CURLUcode, curl_url_set, (CURLU * url, CURLUPart part, const char* value, unsigned int flags),
                     (url, part, value, flags))

#undef CORVANA_CURL_FORWARD

// The two variadic ones take exactly one value after the option, of the type the option's number
// range names; it is read as that type and passed on as it.
extern "C" CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    static const auto real = resolve<CURLcode (*)(CURL*, CURLoption, ...)>("curl_easy_setopt");
    va_list values;
    va_start(values, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = real(handle, option, va_arg(values, long));
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        result = real(handle, option, va_arg(values, curl_off_t));
    } else {
        // Object and function pointers, and blobs: one pointer.
        result = real(handle, option, va_arg(values, void*));
    }
    va_end(values);
    return result;
}

extern "C" CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    static const auto real = resolve<CURLcode (*)(CURL*, CURLINFO, ...)>("curl_easy_getinfo");
    va_list values;
    va_start(values, info);
    void* out = va_arg(values, void*);  // always where to write the answer
    va_end(values);
    return real(handle, info, out);
}
