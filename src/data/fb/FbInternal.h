#pragma once

// Engine-specific plumbing shared by the layer's .cpp files; nothing outside src/data/fb
// includes this header.

#include "DbError.h"

#include <firebird/Interface.h>

namespace fb::detail {

using Wrapper = Firebird::CheckStatusWrapper;

// An engine status with the check-after-call idiom: every call gets status.wrap(), then check().
class Status
{
public:
    Status();
    ~Status();
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;

    Wrapper *wrap() { return &m_wrapper; }
    bool failed() const;
    void check(); // throws DbError and clears the status when it carries an error
    DbError error() const;

private:
    Firebird::IStatus *m_status;
    Wrapper m_wrapper;
};

Firebird::IMaster *master();
Firebird::IUtil *util();

} // namespace fb::detail
