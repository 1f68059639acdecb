// The PostgreSQL client library, opened at run time on first use rather than linked, so that
// programs which never connect do not pay for loading it and the libraries it pulls in.
#pragma once

#include <libpq-fe.h>

#include <string>

#include "platform/sys/result.hpp"

namespace quillmoor::platform::pg {

/// The client library's name as the dynamic loader looks it up.
inline constexpr const char* libpqName = "libpq.so.5";

// Every client function this layer calls; the table below has one member for each, named and
// typed as in <libpq-fe.h>.
#define QM_LIBPQ_FUNCTIONS(X)   \
    X(PQbackendPID)             \
    X(PQcancel)                 \
    X(PQclear)                  \
    X(PQconndefaults)           \
    X(PQconnectdbParams)        \
    X(PQconnectionUsedPassword) \
    X(PQconnectPoll)            \
    X(PQconnectStartParams)     \
    X(PQconninfoFree)           \
    X(PQconninfoParse)          \
    X(PQconsumeInput)           \
    X(PQerrorMessage)           \
    X(PQexec)                   \
    X(PQfinish)                 \
    X(PQflush)                  \
    X(PQfreeCancel)             \
    X(PQfreemem)                \
    X(PQftype)                  \
    X(PQgetCancel)              \
    X(PQgetisnull)              \
    X(PQgetlength)              \
    X(PQgetResult)              \
    X(PQgetvalue)               \
    X(PQisBusy)                 \
    X(PQmakeEmptyPGresult)      \
    X(PQnfields)                \
    X(PQntuples)                \
    X(PQresStatus)              \
    X(PQresultErrorField)       \
    X(PQresultErrorMessage)     \
    X(PQresultStatus)           \
    X(PQsendQuery)              \
    X(PQsendQueryParams)        \
    X(PQserverVersion)          \
    X(PQsetnonblocking)         \
    X(PQsetNoticeReceiver)      \
    X(PQsetResultAttrs)         \
    X(PQsetvalue)               \
    X(PQsocket)                 \
    X(PQsslAttribute)           \
    X(PQsslInUse)               \
    X(PQstatus)                 \
    X(PQtransactionStatus)

/// The client functions of one opened library. A table lives, and its library stays loaded,
/// until the process ends: results and connections may outlive whoever asked for them.
struct Libpq {
#define QM_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;
    QM_LIBPQ_FUNCTIONS(QM_LIBPQ_MEMBER)
#undef QM_LIBPQ_MEMBER
};

/// The client library, opened and looked up on the first call from any thread; every later call
/// gives the same table, or the same error text, which names the library and the loader's reason.
sys::Result<const Libpq*> libpq();

namespace detail {
/// Opens the library of that name and looks up every client function, each call afresh; an error
/// names the library and gives the loader's reason. For tests that need a library other than
/// the client's.
sys::Result<const Libpq*> openLibpq(const std::string& name);
}  // namespace detail

}  // namespace quillmoor::platform::pg
