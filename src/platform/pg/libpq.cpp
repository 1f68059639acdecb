// The PostgreSQL client library, opened at run time on first use rather than linked, so that
// programs which never connect do not pay for loading it and the libraries it pulls in.
#include "platform/pg/libpq.hpp"

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quillmoor::platform::pg {
namespace {

std::string loaderError(const std::string& name, const char* fallback) {
    const char* reason = ::dlerror();
    return "cannot load client library " + name + ": " + (reason != nullptr ? reason : fallback);
}

// dlsym gives an untyped address; the table's member type says what the function really is.
template <typename Function>
bool lookUp(void* handle, const char* symbol, Function& slot) {
    ::dlerror();  // a stale message must not be mistaken for this look-up's
    void* address = ::dlsym(handle, symbol);
    if (address == nullptr) return false;
    slot = reinterpret_cast<Function>(address);
    return true;
}

// Keeps every opened table reachable for the rest of the process (and so out of leak reports),
// without ever destroying one while a result made through it may still be alive.
const Libpq* keep(std::unique_ptr<Libpq> table) {
    static std::mutex mutex;
    static auto* kept = new std::vector<const Libpq*>;
    std::lock_guard lock(mutex);
    kept->push_back(table.get());
    return table.release();
}

}  // namespace

namespace detail {

sys::Result<const Libpq*> openLibpq(const std::string& name) {
    using R = sys::Result<const Libpq*>;
    // Local binding keeps the client's own dependencies (TLS, Kerberos) from resolving anyone
    // else's symbols; binding now makes a library with unresolvable references fail here, not
    // in the middle of a query.
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return R::failure(loaderError(name, "the loader gave no reason"));
    auto table = std::make_unique<Libpq>();
#define QM_LIBPQ_LOOK_UP(function)                                                    \
    if (!lookUp(handle, #function, table->function)) {                                \
        std::string error = loaderError(name, "symbol " #function " has no address"); \
        ::dlclose(handle);                                                            \
        return R::failure(std::move(error));                                          \
    }
    QM_LIBPQ_FUNCTIONS(QM_LIBPQ_LOOK_UP)
#undef QM_LIBPQ_LOOK_UP
    return R::success(keep(std::move(table)));
}

}  // namespace detail

sys::Result<const Libpq*> libpq() {
    static std::once_flag once;
    static std::optional<sys::Result<const Libpq*>> loaded;
    std::call_once(once, [] { loaded.emplace(detail::openLibpq(libpqName)); });
    return *loaded;
}

}  // namespace quillmoor::platform::pg
