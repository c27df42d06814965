/*
 * Tests how BandwidthDialog shows a torrent's byte limits as whole kilobytes per second, which
 * captions it carries, and how typed text becomes the download and upload limits it reports after
 * Apply, Return or Cancel.
 */
#include "dialog_fixture.h"

#include "app/ui/dialogs/bandwidth_dialog.h"
#include "app/ui/dialogs/elided_label.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace hl;
using namespace hl::test;

namespace {

class Bandwidth : public DialogFixture {
protected:
    // Builds the scripted torrent "Ubuntu ISO" with its download and upload limits set in bytes,
    // the unit the dialog receives.
    static TorrentStatus limited(std::int64_t download, std::int64_t upload)
    {
        TorrentStatus s = ScriptedEngine::torrent(QStringLiteral("aa"), QStringLiteral("Ubuntu ISO"));
        s.downloadLimit = download;
        s.uploadLimit = upload;
        return s;
    }
};

} // namespace

TEST_F(Bandwidth, FieldsStartWithTheLimitsInWholeKilobytes)
{
    struct Case {
        std::int64_t bytes;
        QString shown;
    };
    // Bytes are floored to kB: 1536 / 1024 gives 1, 1023 gives 0, a negative limit shows 0, and
    // 52428800 / 1024 gives 51200.
    for (const Case& c : {Case{1536, "1"}, Case{0, "0"}, Case{-1, "0"}, Case{1023, "0"}, Case{1024, "1"},
                          Case{52428800, "51200"}}) {
        SCOPED_TRACE(c.bytes);
        // The dialog is never opened here; only the texts its constructor fills in are read.
        BandwidthDialog dialog(limited(c.bytes, c.bytes * 2), screen.get());
        EXPECT_EQ(dialog.downloadField()->text(), c.shown);
        // Upload is twice the download bytes and is checked against limitText, so both fields use
        // that one conversion; 3072 bytes would show 3.
        EXPECT_EQ(dialog.uploadField()->text(), BandwidthDialog::limitText(c.bytes * 2));
    }
}

TEST_F(Bandwidth, ShowsTheTorrentAndTheFieldCaptions)
{
    BandwidthDialog dialog(limited(0, 0), screen.get());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Bandwidth allocation"));
    auto* name = dialog.findChild<ElidedLabel*>(QStringLiteral("torrentName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Ubuntu ISO"));
    QStringList captions;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        captions.append(label->text());
    EXPECT_TRUE(captions.contains(QStringLiteral("Max download rate (kB/s, 0 = unlimited)")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Max upload rate (kB/s, 0 = unlimited)")));
}

TEST_F(Bandwidth, AppliesWhatWasTyped)
{
    struct Case {
        QString download; // typed after clearing the field
        QString upload;
        std::int64_t expectDownload;
        std::int64_t expectUpload;
    };
    // Non-digit keys, the sign characters among them, are dropped as typed, so "1a2b" reaches 12
    // and "-5" reaches 5; a value past kMaxKBs is clamped to it.
    const QList<Case> cases = {
        {"250", "40", 250, 40},
        {"", "", 0, 0},                  // an emptied field is unlimited
        {"1a2b", "x", 12, 0},            // non-digits are refused as typed
        {"-5", "+7", 5, 7},
        {"999999999999", "0", BandwidthDialog::kMaxKBs, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.download.toStdString());
        // Each case opens a fresh dialog starting at 1 and 2 kB, and both fields are cleared first
        // so only the typed text counts.
        auto* dialog = new BandwidthDialog(limited(1536, 2048), screen.get());
        open(dialog);
        dialog->downloadField()->clear();
        dialog->uploadField()->clear();
        QTest::keyClicks(dialog->downloadField(), c.download);
        QTest::keyClicks(dialog->uploadField(), c.upload);
        click(dialog->findChild<QPushButton*>(QStringLiteral("applyButton")));
        EXPECT_EQ(result(), QDialog::Accepted);
        EXPECT_EQ(dialog->downloadKBs(), c.expectDownload);
        EXPECT_EQ(dialog->uploadKBs(), c.expectUpload);
    }
}

TEST_F(Bandwidth, ReturnAppliesAndCancelDoesNot)
{
    auto* dialog = new BandwidthDialog(limited(1536, 0), screen.get());
    open(dialog);
    // Return in a field accepts with the untouched starting value: 1536 bytes read back as 1 kB.
    QTest::keyClick(dialog->downloadField(), Qt::Key_Return);
    EXPECT_EQ(result(), QDialog::Accepted);
    EXPECT_EQ(dialog->downloadKBs(), 1);

    dialog = new BandwidthDialog(limited(1536, 0), screen.get());
    open(dialog);
    click(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    EXPECT_EQ(result(), QDialog::Rejected);
}
