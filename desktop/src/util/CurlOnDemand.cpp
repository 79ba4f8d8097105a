// The libcurl functions the host calls, loading libcurl on the first call. Linked in place of
// libcurl: the library and its many dependencies (TLS, LDAP, SSH, Kerberos) cost the window's
// start several milliseconds, while only updates and bank connections use them. Every function
// forwards to the library's own; without the library, handles cannot be made and each call
// fails as libcurl reports a failed initialisation.
#include <curl/curl.h>

#include <cstdarg>
#include <dlfcn.h>
#include <mutex>

namespace {

// One pointer per forwarded function, its type taken from the declaration in curl.h so that the
// two cannot drift apart. The pointers may be called only when loaded is true; after a partial
// load some are set and others null. To forward another function, add a field here, a bind in
// library() and a wrapper below.
struct Library {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_perform) easyPerform = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_strerror) easyStrerror = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&curl_free) free = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_set) urlSet = nullptr;
    decltype(&curl_url_get) urlGet = nullptr;
    decltype(&curl_url_cleanup) urlCleanup = nullptr;
    bool loaded = false;
};

// Looks the name up through the library's own handle, so the result is libcurl's function and not
// the wrapper of the same name defined here. dlsym returns an untyped pointer, hence the cast to
// the field's type.
template<typename Function>
bool bind(void* handle, Function& target, const char* name)
{
    target = reinterpret_cast<Function>(dlsym(handle, name));
    return target != nullptr;
}

// Threads that arrive during the first call wait in call_once until loading has ended, and
// afterwards the table is only read. A failed attempt also counts as done: it is not repeated
// while the process runs.
const Library& library()
{
    static Library lib;
    static std::once_flag once;
    std::call_once(once, [] {
        // RTLD_NOW makes unresolved symbols fail here and not in a later call; RTLD_LOCAL keeps
        // libcurl's names from serving libraries loaded afterwards. The handle is never closed, so
        // the pointers stay valid.
        void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        // The chain stops at the first missing name and loaded stays false, so a library lacking
        // one function is treated as absent.
        lib.loaded = bind(handle, lib.globalInit, "curl_global_init") && bind(handle, lib.easyInit, "curl_easy_init")
            && bind(handle, lib.easySetopt, "curl_easy_setopt") && bind(handle, lib.easyPerform, "curl_easy_perform")
            && bind(handle, lib.easyGetinfo, "curl_easy_getinfo") && bind(handle, lib.easyCleanup, "curl_easy_cleanup")
            && bind(handle, lib.easyStrerror, "curl_easy_strerror") && bind(handle, lib.slistAppend, "curl_slist_append")
            && bind(handle, lib.slistFreeAll, "curl_slist_free_all") && bind(handle, lib.free, "curl_free")
            && bind(handle, lib.url, "curl_url") && bind(handle, lib.urlSet, "curl_url_set")
            && bind(handle, lib.urlGet, "curl_url_get") && bind(handle, lib.urlCleanup, "curl_url_cleanup");
    });
    return lib;
}

} // namespace

extern "C" {

CURLcode curl_global_init(long flags)
{
    const Library& lib = library();
    return lib.loaded ? lib.globalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init()
{
    const Library& lib = library();
    return lib.loaded ? lib.easyInit() : nullptr;
}

// The one argument after the option has the type the option's number range names.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    const Library& lib = library();
    if (!lib.loaded)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    // libcurl numbers an option as its type's base plus an index, with bases 0, 10000, 20000,
    // 30000 and 40000. CURLOPT_TIMEOUT, 13, is thus read as long, CURLOPT_URL, 10002, as a
    // pointer, and CURLOPT_WRITEFUNCTION, 20011, as a function pointer. The tests must stay in
    // ascending order, because each checks only its upper bound. Reading a type other than the one
    // passed is undefined, so callers must pass a real long, not an int.
    CURLcode code;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        code = lib.easySetopt(handle, option, va_arg(arguments, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        code = lib.easySetopt(handle, option, va_arg(arguments, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        code = lib.easySetopt(handle, option, va_arg(arguments, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        code = lib.easySetopt(handle, option, va_arg(arguments, curl_off_t));
    else
        code = lib.easySetopt(handle, option, va_arg(arguments, void*));
    va_end(arguments);
    return code;
}

CURLcode curl_easy_perform(CURL* handle)
{
    const Library& lib = library();
    return lib.loaded ? lib.easyPerform(handle) : CURLE_FAILED_INIT;
}

// Every piece of information is written through the one pointer argument.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    const Library& lib = library();
    if (!lib.loaded)
        return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    // The type behind the pointer depends on info, but the pointer itself is passed on unchanged,
    // so void* serves for each kind.
    void* target = va_arg(arguments, void*);
    va_end(arguments);
    return lib.easyGetinfo(handle, info, target);
}

void curl_easy_cleanup(CURL* handle)
{
    // Without the library curl_easy_init gave no handle, so there is nothing to release.
    const Library& lib = library();
    if (lib.loaded)
        lib.easyCleanup(handle);
}

const char* curl_easy_strerror(CURLcode code)
{
    const Library& lib = library();
    // The fallback is a string literal, so like libcurl's own texts it must not be freed.
    return lib.loaded ? lib.easyStrerror(code) : "libcurl could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    const Library& lib = library();
    // Null is also how libcurl reports a failed append, so callers need no separate check for a
    // missing library.
    return lib.loaded ? lib.slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list)
{
    const Library& lib = library();
    if (lib.loaded)
        lib.slistFreeAll(list);
}

void curl_free(void* pointer)
{
    // Memory handed out by libcurl has to go back through libcurl's own free function, not the
    // program's.
    const Library& lib = library();
    if (lib.loaded)
        lib.free(pointer);
}

CURLU* curl_url()
{
    const Library& lib = library();
    return lib.loaded ? lib.url() : nullptr;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* content, unsigned int flags)
{
    const Library& lib = library();
    // Without the library curl_url returned null, so a bad handle is the fitting error.
    return lib.loaded ? lib.urlSet(url, part, content, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode curl_url_get(CURLU* url, CURLUPart part, char** content, unsigned int flags)
{
    const Library& lib = library();
    // On this failure content is left unwritten; callers must look at the code before using it.
    return lib.loaded ? lib.urlGet(url, part, content, flags) : CURLUE_BAD_HANDLE;
}

void curl_url_cleanup(CURLU* url)
{
    const Library& lib = library();
    if (lib.loaded)
        lib.urlCleanup(url);
}

} // extern "C"
