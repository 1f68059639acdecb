/*
 * Exercises loading the client library at run time, both through a pool created on a named library
 * and through the shared table from libpq(). The failing cases use names the loader cannot open
 * and a library without the client's functions, and check that the loader's reason reaches the
 * caller. The others check that settings are judged by the named library and that concurrent
 * callers get one complete table. No server is needed.
 */
#include "platform/pg/libpq.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "platform/pg/pool.hpp"

namespace quillmoor::platform::pg {
namespace {

// What the loader itself says about a name, to compare the pool's error with.
std::string loaderReason(const std::string& name) {
    // The same flags as openLibpq uses, so that both attempts fail for the same reason and the
    // texts can be compared.
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr) {
        ::dlclose(handle);
        return "";
    }
    return ::dlerror();
}

TEST(ClientLibrary, OneThatCannotBeLoadedFailsThePoolWithTheLoadersReason) {
    const std::string names[] = {"libqm-absent.so.0", "/nonexistent-dir/libpq.so.5"};
    for (const auto& name : names) {
        const std::string reason = loaderReason(name);
        ASSERT_NE(reason, "") << name << " should not load";
        auto pool = detail::createPool(name, ConnectSettings{"host='/tmp'", {}});
        ASSERT_FALSE(pool.ok()) << name;
        EXPECT_EQ(pool.error(), "cannot load client library " + name + ": " + reason);
    }
}

TEST(ClientLibrary, OneWithoutTheClientFunctionsFailsThePool) {
    // The math library opens without trouble but exports no client functions, so the failure comes
    // from the symbol look-up, not from opening.
    auto pool = detail::createPool("libm.so.6", ConnectSettings{"host='/tmp'", {}});
    ASSERT_FALSE(pool.ok());
    const std::string prefix = "cannot load client library libm.so.6: ";
    EXPECT_EQ(pool.error().rfind(prefix, 0), 0u) << pool.error();
    EXPECT_NE(pool.error().find("undefined symbol: PQ"), std::string::npos) << pool.error();
}

TEST(ClientLibrary, LoadFailureComesBeforeAnyCheckOfTheSettings) {
    // Settings the client would refuse must not hide that there is no client at all.
    auto pool = detail::createPool("libqm-absent.so.0", ConnectSettings{"host='/tmp", {{"nosuch", "1"}}});
    ASSERT_FALSE(pool.ok());
    EXPECT_EQ(pool.error().rfind("cannot load client library libqm-absent.so.0: ", 0), 0u) << pool.error();
}

TEST(ClientLibrary, ANamedLibraryServesTheWholePool) {
    // The error is the client's own wording, which shows that the named library was really called.
    auto refused = detail::createPool(libpqName, ConnectSettings{"host='/tmp'", {{"datestyle", "ISO"}}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "invalid connection option \"datestyle\"");

    // These settings parse, so the pool is created although the directory does not exist; the
    // failure appears only when exec needs a connection. The client builds the socket path from
    // the host directory and the port, hence the name ending in 5432.
    auto pool = detail::createPool(libpqName, ConnectSettings{"host='/nonexistent-dir' port=5432", {}});
    ASSERT_TRUE(pool.ok()) << pool.error();
    auto result = pool.value()->exec("select 1");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("/nonexistent-dir/.s.PGSQL.5432"), std::string::npos) << result.error();
}

TEST(ClientLibrary, LoadedOnceForAllThreads) {
    constexpr int threads = 8;
    // Each thread writes only its own element and the vectors are never resized, so no lock is
    // needed; the results are read after the joins.
    std::vector<const Libpq*> seen(threads, nullptr);
    std::vector<std::string> errors(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            auto lib = libpq();
            if (lib)
                seen[t] = lib.value();
            else
                errors[t] = lib.error();
        });
    }
    for (auto& w : workers) w.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(errors[t], "") << "thread " << t;
    // One distinct pointer would also result if every thread had got null, which the next check
    // rules out.
    EXPECT_EQ(std::set<const Libpq*>(seen.begin(), seen.end()).size(), 1u);
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(libpq().value(), seen[0]);
    // Every function was found.
#define QM_EXPECT_FOUND(function) EXPECT_NE(seen[0]->function, nullptr) << #function;
    QM_LIBPQ_FUNCTIONS(QM_EXPECT_FOUND)
#undef QM_EXPECT_FOUND
}

}  // namespace
}  // namespace quillmoor::platform::pg
