#pragma once

#include "app/ui/dialogs/form_dialog.h"
#include "app/ui/trackers/tracker_picker_model.h"
#include "app/ui/ui_context.h"
#include "engine/engine_models.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <deque>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;

namespace hl {

class FilledButton;
class GrowingTextEdit;
class TrackerPicker;

// Opens the create-torrent dialog over the context's screen and completes
// when it closes.
QCoro::Task<void> openCreateTorrent(UiContext context);

// The hashing rate over the last few seconds of progress readings.
class HashSpeed {
public:
    static constexpr std::int64_t kWindowMs = 3000;

    void clear() { m_samples.clear(); }
    // A reading at a moment (milliseconds on any steady clock).
    void add(std::int64_t atMs, std::int64_t bytesHashed);
    // 0 until two readings some time apart.
    std::int64_t bytesPerSecond() const;

private:
    std::deque<QPair<std::int64_t, std::int64_t>> m_samples;
};

// Makes a new .torrent file from a file or folder: the source, trackers from
// the tracker picker, web seeds, a comment, the piece size and the private
// flag; then asks where to save it and has the controller create it (and
// seed it at once when "Start seeding" is ticked). While the engine hashes,
// the dialog shows how far it got; it closes on success and keeps every
// input after a failure (the controller tells why).
class CreateTorrentDialog : public FormDialog {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 640;
    static constexpr int kPollMs = 250;

    // Without a probe, trackers are probed through the proxy the settings
    // name at the time of each probe.
    CreateTorrentDialog(UiContext context, QWidget* parent = nullptr, TrackerProbeFn probe = {});

    // Value in bytes and the text shown, in the order offered.
    static const QList<QPair<std::int64_t, QString>>& pieceSizes();
    // The file name offered in the save dialog: "movie.mkv" → "movie.mkv.torrent".
    static QString suggestedFileName(const QString& source);
    // The chosen save path with ".torrent" appended unless it ends with it.
    static QString outputPathFor(const QString& chosen);
    // Each tracker in a tier of its own: A, B, C → A, "", B, "", C.
    static QList<QString> trackerTiers(const QList<QString>& trackers);
    // The trimmed, non-empty lines of the web-seeds text.
    static QList<QString> webSeedsOf(const QString& text);
    // "Hashing 1.2 GB of 4.0 GB · 310 MB/s"; without the rate while unknown.
    static QString progressLine(std::int64_t bytesHashed, std::int64_t totalBytes, std::int64_t bytesPerSecond);

    bool isBusy() const { return m_busy; }
    // The picker's choice, in order.
    const QList<QString>& trackers() const { return m_trackers; }
    std::int64_t pieceSize() const;
    // The request for the current inputs, written to outputPath.
    CreateTorrentOptions options(const QString& outputPath) const;

    QLineEdit* sourceField() const { return m_source; }
    QPushButton* addFileButton() const { return m_addFile; }
    QPushButton* addDirectoryButton() const { return m_addDirectory; }
    TrackerPicker* trackerPicker() const { return m_picker; }
    GrowingTextEdit* webSeedsField() const { return m_webSeeds; }
    QLineEdit* commentField() const { return m_comment; }
    QComboBox* pieceSizeBox() const { return m_pieceSize; }
    QCheckBox* privateCheck() const { return m_private; }
    QCheckBox* startSeedingCheck() const { return m_startSeeding; }
    QPushButton* closeButton() const { return m_close; }
    FilledButton* createButton() const { return m_create; }
    QWidget* progressPanel() const { return m_progressPanel; }
    QProgressBar* progressBar() const { return m_progressBar; }
    QLabel* progressText() const { return m_progressText; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Grows the dialog (never shrinks it) to the whole form, as far as the
    // screen allows: the tracker picker fills in after the dialog is shown.
    void fitFormLater();
    QWidget* buildForm(QWidget* parent, TrackerProbeFn probe);
    QWidget* buildProgress(QWidget* parent, int rightMargin);
    void pickFile();
    void pickDirectory();
    QCoro::Task<void> create();
    QCoro::Task<void> pollProgress();
    void showProgress(const CreateProgress& progress);
    void setBusy(bool busy);

    UiContext m_context;
    QList<QString> m_trackers;
    bool m_busy = false;
    QString m_outputPath;
    bool m_polling = false;
    bool m_fitQueued = false;
    QElapsedTimer m_pollClock;
    HashSpeed m_speed;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_form = nullptr;
    QLineEdit* m_source = nullptr;
    QPushButton* m_addFile = nullptr;
    QPushButton* m_addDirectory = nullptr;
    TrackerPicker* m_picker = nullptr;
    GrowingTextEdit* m_webSeeds = nullptr;
    QLineEdit* m_comment = nullptr;
    QComboBox* m_pieceSize = nullptr;
    QCheckBox* m_private = nullptr;
    QCheckBox* m_startSeeding = nullptr;
    QPushButton* m_close = nullptr;
    FilledButton* m_create = nullptr;
    QWidget* m_progressPanel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QLabel* m_progressText = nullptr;
    QTimer* m_pollTimer = nullptr;
};

} // namespace hl
