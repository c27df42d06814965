#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;

namespace hl {

// A whole-number field: a right-aligned text field 110 pixels wide that
// takes digits only, with an optional caption above and suffix after it.
// Every change reports the typed number capped at the maximum (an empty field
// reports 0) while the field keeps showing what was typed. The text is taken
// once from the first value; later values are not written back into it.
class NumField : public QWidget {
    Q_OBJECT
public:
    // Ports: the largest port number.
    static constexpr std::int64_t kPortMax = 65535;
    // Rates, hours and intervals: 2^30, in effect no cap.
    static constexpr std::int64_t kValueMax = std::int64_t{1} << 30;
    static constexpr int kFieldWidth = 110;

    struct Options {
        std::int64_t limit = 0;
        std::int64_t maximum = kValueMax;
        QString label;
        QString suffix;
        bool zeroAsEmpty = false;
    };

    NumField(const Options& options, std::function<void(std::int64_t)> onLimit, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    QString text() const;
    std::int64_t maximum() const { return m_maximum; }
    // The value the field's text stands for: digits capped at the maximum,
    // 0 for an empty text.
    static std::int64_t parse(const QString& text, std::int64_t maximum);

signals:
    void limitChanged(std::int64_t value);

private:
    void report(const QString& text);

    QLineEdit* m_edit;
    std::int64_t m_maximum;
    std::function<void(std::int64_t)> m_onLimit;
};

} // namespace hl
