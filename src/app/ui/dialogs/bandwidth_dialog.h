#pragma once

#include "app/ui/dialogs/form_dialog.h"

#include "engine/engine_models.h"

#include <cstdint>

class QLineEdit;

namespace hl {

// "Bandwidth allocation": a torrent's own download and upload caps in kB/s,
// 0 meaning unlimited. Accepted means apply the two values.
class BandwidthDialog : public FormDialog {
    Q_OBJECT
public:
    // Caps beyond this are taken as it (far above any real link).
    static constexpr std::int64_t kMaxKBs = std::int64_t{1} << 30;

    BandwidthDialog(const TorrentStatus& torrent, QWidget* parent = nullptr);

    std::int64_t downloadKBs() const;
    std::int64_t uploadKBs() const;
    QLineEdit* downloadField() const { return m_download; }
    QLineEdit* uploadField() const { return m_upload; }

    // A limit in bytes per second as the field shows it: whole kB/s, "0" below 1.
    static QString limitText(std::int64_t bytesPerSecond);
    // Digits as kB/s; empty or anything else is 0.
    static std::int64_t parseKBs(const QString& text);

private:
    QLineEdit* m_download;
    QLineEdit* m_upload;
};

} // namespace hl
