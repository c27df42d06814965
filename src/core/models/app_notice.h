#pragma once

#include <QString>

namespace hl {

// A transient message for the user; error notices show in the error colour.
struct AppNotice {
    QString message;
    bool error = false;

    bool operator==(const AppNotice&) const = default;
};

} // namespace hl
