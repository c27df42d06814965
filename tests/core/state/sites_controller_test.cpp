/*
 * Tests the sites controller. It keeps user-added torrent sites next to a fixed built-in list,
 * saves the user sites as JSON and stores one preview picture per site id. The fixture gives each
 * controller a clock that reads `now`, so a test moves time by assigning to `now` between calls.
 * makeController can open a second controller over the same temporary folder, which lets a test
 * check what a later start reads back. Controller coroutines are driven to completion with
 * test::await, and the helpers read raw files and list the copies that load() set aside.
 */
#include "state/sites_controller.h"
#include "support/coro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;

namespace {

// Fixed start instant. Ids and the name of a kept damaged copy are derived from it, so tests
// compute the expected values from kStart instead of writing them out.
const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000);

struct SitesControllerTest : ::testing::Test {
    QTemporaryDir dir;
    // The clock lambda reads this field on each call, so assigning to it changes what the
    // controller sees as the current time.
    QDateTime now = kStart;
    std::unique_ptr<SitesController> controller;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The folder is checked first. Every test then starts with a controller over an empty
        // folder, and load() has not been called.
        controller = makeController();
    }

    std::unique_ptr<SitesController> makeController()
    {
        SitesControllerOptions options;
        // Captures `this`, so the clock follows later writes to `now`. The fixture must outlive
        // any controller made here.
        options.clock = [this] { return now; };
        // No load() here. Tests that need the stored file read back call load() themselves.
        return std::make_unique<SitesController>(dir.path(), options);
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(path(name));
        // ASSERT inside a void helper returns only from the helper, not from the calling test.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QByteArray readFile(const QString& name) const
    {
        QFile f(path(name));
        // A missing or unreadable file reads as empty bytes, so callers cannot tell an absent file
        // from an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QStringList keptCopies() const
    {
        // Sorted by name. Each test expects at most one kept copy, so first() is that copy.
        return QDir(dir.path()).entryList({QStringLiteral("sites.damaged-*.json")}, QDir::Files, QDir::Name);
    }

    TorrentSite add(SiteCategory category, const char* name, const char* url,
                    std::optional<QString> id = std::nullopt)
    {
        // With no id the controller makes one. With an id that a user site already has, that site
        // is edited in place.
        return test::await(controller->upsert(category, id, QString::fromUtf8(name), QString::fromUtf8(url)));
    }

    static QStringList ids(const QList<TorrentSite>& sites)
    {
        QStringList out;
        for (const TorrentSite& s : sites)
            out.append(s.id);
        return out;
    }
};

} // namespace

// Each case adds a site and checks its stored form. Spaces around the name and address are
// trimmed, and a bare address gets https. An explicit http scheme is kept, a blank name falls back
// to the host, and the magnet text keeps itself as both name and address.
TEST_F(SitesControllerTest, AddingNormalisesTheAddressAndNamesTheSite)
{
    struct Case {
        const char* name;
        const char* url;
        const char* storedName;
        const char* storedUrl;
    };
    const Case cases[] = {
        {"", "  example.org/torrents  ", "example.org", "https://example.org/torrents"},
        {"   ", "http://127.0.0.1:8080/list", "127.0.0.1", "http://127.0.0.1:8080/list"},
        {"  My tracker ", "tracker.example.net", "My tracker", "https://tracker.example.net"},
        {"", "localhost:9000/", "localhost", "https://localhost:9000/"},
        {"", "magnet:?xt=urn:btih:abc", "magnet:?xt=urn:btih:abc", "magnet:?xt=urn:btih:abc"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const TorrentSite site = add(SiteCategory::generic, c.name, c.url);
        EXPECT_EQ(site.name, QString::fromUtf8(c.storedName)) << c.url;
        EXPECT_EQ(site.url, QString::fromUtf8(c.storedUrl)) << c.url;
        EXPECT_TRUE(site.description.isEmpty());
        EXPECT_FALSE(site.builtIn);
        // Each addition is appended to the end of the user list.
        EXPECT_EQ(controller->customSites().last(), site);
    }
    // All six cases are kept, so none of these inputs is rejected.
    EXPECT_EQ(controller->customSites().size(), static_cast<qsizetype>(std::size(cases)));
}

TEST_F(SitesControllerTest, NewIdsComeFromTheClockInBase36AndNeverRepeat)
{
    const TorrentSite first = add(SiteCategory::movies, "One", "one.example");
    const TorrentSite second = add(SiteCategory::movies, "Two", "two.example");
    // Worked example: the first id is "c_" followed by kStart's milliseconds multiplied by 1000,
    // written in base 36.
    EXPECT_EQ(first.id, QStringLiteral("c_") + QString::number(kStart.toMSecsSinceEpoch() * 1000, 36));
    // Both additions read the same clock value, so the second id has to differ by something other
    // than the time.
    EXPECT_NE(second.id, first.id);
    EXPECT_TRUE(second.id.startsWith(QStringLiteral("c_")));
    // Removing a site does not free its id for the next addition at the same moment.
    test::await(controller->remove(second.id));
    // The third addition also happens at kStart, right after the second id was freed by the
    // removal.
    EXPECT_NE(add(SiteCategory::movies, "Three", "three.example").id, second.id);
}

TEST_F(SitesControllerTest, EditingKeepsTheIdAndThePlace)
{
    const TorrentSite a = add(SiteCategory::generic, "A", "a.example");
    // The clock moves between additions, so each site gets a distinct time-based id without
    // relying on the same-moment handling.
    now = now.addSecs(1);
    const TorrentSite b = add(SiteCategory::generic, "B", "b.example");
    now = now.addSecs(1);
    const TorrentSite c = add(SiteCategory::generic, "C", "c.example");
    // Passing b.id makes this an edit. Name, address and category may all change.
    const TorrentSite edited = add(SiteCategory::anime, "B edited", "ftp://b.example/new", b.id);
    EXPECT_EQ(edited.id, b.id);
    // The order shows that the edited site stayed in the middle instead of moving to the end.
    EXPECT_EQ(ids(controller->customSites()), (QStringList{a.id, b.id, c.id}));
    EXPECT_EQ(controller->customSites()[1].name, QStringLiteral("B edited"));
    EXPECT_EQ(controller->customSites()[1].url, QStringLiteral("ftp://b.example/new"));
    EXPECT_EQ(controller->customSites()[1].category, SiteCategory::anime);
    // A given id that no user site has adds a site under that id.
    add(SiteCategory::generic, "D", "d.example", QStringLiteral("chosen"));
    EXPECT_EQ(controller->customSites().last().id, QStringLiteral("chosen"));
}

TEST_F(SitesControllerTest, SavesUserSitesOnlyAndNotifiesBeforeSaving)
{
    // The spy counts notifications. The lambda below records whether the file already existed at
    // the moment of notification.
    QSignalSpy changed(controller.get(), &SitesController::changed);
    bool savedWhenNotified = true;
    QObject::connect(controller.get(), &SitesController::changed,
                     [&] { savedWhenNotified = QFileInfo::exists(path(QStringLiteral("sites.json"))); });
    add(SiteCategory::movies, "Films", "films.example", QStringLiteral("c_1"));
    EXPECT_EQ(changed.count(), 1);
    // Listeners are told before the file is written.
    EXPECT_FALSE(savedWhenNotified);
    // Only user sites are written, under "custom", with two-space indentation and a trailing
    // newline. Built-in sites do not appear in the file.
    EXPECT_EQ(readFile(QStringLiteral("sites.json")),
              QByteArray("{\n"
                         "  \"custom\": [\n"
                         "    {\n"
                         "      \"id\": \"c_1\",\n"
                         "      \"name\": \"Films\",\n"
                         "      \"url\": \"https://films.example\",\n"
                         "      \"category\": \"movies\",\n"
                         "      \"description\": \"\"\n"
                         "    }\n"
                         "  ]\n"
                         "}\n"));

    // A second controller over the same folder reads back what the first one wrote.
    auto reloaded = makeController();
    test::await(reloaded->load());
    EXPECT_EQ(reloaded->customSites(), controller->customSites());
    // 19 built-in sites plus the one user site.
    EXPECT_EQ(reloaded->all().size(), 20);
}

TEST_F(SitesControllerTest, CategoriesListBuiltInThenUserSites)
{
    const TorrentSite film = add(SiteCategory::movies, "Films", "films.example");
    const TorrentSite mine = add(SiteCategory::custom, "Mine", "mine.example");
    struct Case {
        std::optional<SiteCategory> category;
        QStringList expected;
    };
    // Within a category, built-in sites come first in their fixed order and user sites follow. The
    // custom category lists every user site, including one added under movies.
    const Case cases[] = {
        {SiteCategory::movies,
         {"b_feature_films", "b_pdt", "b_webtorrent", "b_prelinger", "b_silent", film.id}},
        {SiteCategory::anime, {"b_animation", "b_vintage_cartoons", "b_pdt_animation", "b_open_movies"}},
        {SiteCategory::custom, {film.id, mine.id}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(controller->inCategory(c.category)), c.expected);
    // Passing no category gives the same list as all().
    const QList<TorrentSite> everything = controller->inCategory(std::nullopt);
    EXPECT_EQ(everything, controller->all());
    ASSERT_EQ(everything.size(), 21);
    // The two user sites come after the 19 built-ins, in the order they were added.
    EXPECT_EQ(ids(everything).mid(19), (QStringList{film.id, mine.id}));
    // Five built-in generic sites. No user site was added under generic.
    EXPECT_EQ(controller->inCategory(SiteCategory::generic).size(), 5);
    EXPECT_TRUE(controller->isCustom(film));
    // isCustom tells a user site apart from a built-in one.
    EXPECT_FALSE(controller->isCustom(builtInSites().first()));
}

TEST_F(SitesControllerTest, RemovingDropsTheSiteItsPreviewAndTheOpenSite)
{
    const TorrentSite keep = add(SiteCategory::generic, "Keep", "keep.example", QStringLiteral("keep"));
    const TorrentSite gone = add(SiteCategory::generic, "Gone", "gone.example", QStringLiteral("gone"));
    add(SiteCategory::movies, "Other", "other.example", QStringLiteral("other"));
    // Both sites get a preview, so the removal can be checked to delete only the removed site's
    // picture.
    test::await(controller->savePreview(gone.id, QByteArray("jpeg")));
    test::await(controller->savePreview(keep.id, QByteArray("jpeg")));
    ASSERT_TRUE(controller->hasPreview(gone.id));

    controller->open(keep);
    test::await(controller->remove(gone.id));
    // Removing a site other than the open one leaves the open site unchanged.
    EXPECT_EQ(controller->openSite(), keep);
    EXPECT_FALSE(controller->hasPreview(gone.id));
    EXPECT_TRUE(controller->hasPreview(keep.id));
    EXPECT_EQ(ids(controller->customSites()), (QStringList{"keep", "other"}));
    // The file is rewritten on removal, so the removed entry is gone from disk too.
    EXPECT_FALSE(readFile(QStringLiteral("sites.json")).contains("gone"));

    controller->open(keep);
    QSignalSpy changed(controller.get(), &SitesController::changed);
    test::await(controller->remove(keep.id));
    // Removing the open site also closes it, and the spy sees one notification for the whole
    // removal.
    EXPECT_EQ(controller->openSite(), std::nullopt);
    EXPECT_EQ(changed.count(), 1);
    // Removing an id that is not there changes nothing but does no harm.
    test::await(controller->remove(QStringLiteral("../../outside")));
    // Only "other" is left after the two removals, and the unknown id removed nothing.
    EXPECT_EQ(ids(controller->customSites()), (QStringList{"other"}));
}

TEST_F(SitesControllerTest, OpeningNotifiesAndIsNotStored)
{
    QSignalSpy changed(controller.get(), &SitesController::changed);
    const TorrentSite site = builtInSites().at(3);
    // Built-in sites can be opened as well as user ones.
    controller->open(site);
    EXPECT_EQ(controller->openSite(), site);
    controller->open(std::nullopt);
    EXPECT_EQ(controller->openSite(), std::nullopt);
    // Every call to open notifies, including closing with nullopt.
    EXPECT_EQ(changed.count(), 2);
    // The open site is not saved: no file is created.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("sites.json"))));
}

TEST_F(SitesControllerTest, LoadsLenientlyAndKeepsADamagedFile)
{
    struct Case {
        const char* label;
        QByteArray stored; // empty: no file
        QStringList ids;
        bool kept;
    };
    // An absent, blank, "{}" or empty-list file loads cleanly. A file that is not JSON, is cut
    // off, is not an object, lacks "custom" or holds it as a non-list is copied aside. Object
    // entries load, and any non-object element is skipped and also causes a copy, while an unknown
    // category alone does not.
    const Case cases[] = {
        {"missing", QByteArray(), {}, false},
        {"blank", QByteArray("\n"), {}, false},
        {"empty object", QByteArray("{}"), {}, false},
        {"empty list", QByteArray(R"({"custom":[]})"), {}, false},
        {"custom not a list", QByteArray(R"({"custom":{"id":"a"}})"), {}, true},
        {"not an object", QByteArray(R"([{"id":"a"}])"), {}, true},
        {"cut off", QByteArray(R"({"custom":[{"id":"a","name":"A"},{"id":"b")"), {}, true},
        {"garbage", QByteArray("\x00\xff not json", 11), {}, true},
        {"other members", QByteArray(R"({"sites":[{"id":"a"}]})"), {}, true},
        {"good entries", QByteArray(R"({"custom":[{"id":"a"},{"id":"b","category":"unknown"}]})"), {"a", "b"}, false},
        {"skipped elements", QByteArray(R"({"custom":[1,{"id":"a"},null,"x",{"id":"b"}]})"), {"a", "b"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The folder is emptied between cases, so copies from earlier cases are not counted.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        if (!c.stored.isEmpty())
            writeFile(QStringLiteral("sites.json"), c.stored);
        auto loaded = makeController();
        QSignalSpy changed(loaded.get(), &SitesController::changed);
        test::await(loaded->load());
        // load() notifies exactly once, whether or not anything was read.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(ids(loaded->customSites()), c.ids);
        for (const TorrentSite& site : loaded->customSites())
            EXPECT_FALSE(site.builtIn);
        // The 19 built-in sites always load in addition to the user sites.
        EXPECT_EQ(loaded->all().size(), 19 + c.ids.size());
        EXPECT_EQ(keptCopies().size(), c.kept ? 1 : 0);
        EXPECT_EQ(loaded->damagedFileKeptAs().isEmpty(), !c.kept);
        if (c.kept) {
            // damagedFileKeptAs gives the path of the copy, and its file name matches the one on
            // disk.
            EXPECT_EQ(QFileInfo(loaded->damagedFileKeptAs()).fileName(), keptCopies().first());
            // The copy keeps the exact bytes, including the non-UTF-8 garbage.
            EXPECT_EQ(readFile(keptCopies().first()), c.stored);
        }
    }
}

TEST_F(SitesControllerTest, AnUnknownCategoryLoadsAsMySites)
{
    writeFile(QStringLiteral("sites.json"),
              R"({"custom":[{"id":"u","name":"U","url":"https://u.example","category":"unknown"}]})");
    test::await(controller->load());
    ASSERT_EQ(controller->customSites().size(), 1);
    // A category name the controller does not know maps to the custom category.
    EXPECT_EQ(controller->customSites()[0].category, SiteCategory::custom);
    EXPECT_EQ(ids(controller->inCategory(SiteCategory::custom)), QStringList{"u"});
}

TEST_F(SitesControllerTest, ADamagedFileIsNotLostWhenTheNextSaveReplacesIt)
{
    const QByteArray damaged(R"({"custom":[{"id":"a","name":"Precious","url":"https://a.example"},{"id)");
    writeFile(QStringLiteral("sites.json"), damaged);
    test::await(controller->load());
    // The same damage met again on a later start is kept once.
    now = now.addSecs(3600);
    auto again = makeController();
    test::await(again->load());
    ASSERT_EQ(keptCopies().size(), 1);

    // This save replaces the damaged sites.json, but the copy stays untouched.
    add(SiteCategory::generic, "New", "new.example");
    EXPECT_TRUE(readFile(QStringLiteral("sites.json")).contains("new.example"));
    EXPECT_EQ(readFile(keptCopies().first()), damaged);
    // The copy is named after the time of the first load, formatted as yyyyMMdd-HHmmss, and not
    // after the later one.
    EXPECT_EQ(keptCopies().first(), QStringLiteral("sites.damaged-") +
                                        kStart.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".json"));
}

TEST_F(SitesControllerTest, AFailedSaveKeepsTheListInMemory)
{
    // A folder where the file should be: the rename over it fails.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sites.json")));
    // The save fails, yet the addition still returns the site and keeps it in memory.
    const TorrentSite site = add(SiteCategory::generic, "Kept", "kept.example");
    EXPECT_EQ(controller->customSites(), QList<TorrentSite>{site});
    test::await(controller->remove(site.id));
    // Removal also works in memory while saving keeps failing.
    EXPECT_TRUE(controller->customSites().isEmpty());
}

TEST_F(SitesControllerTest, PreviewFileNamesStayInsideTheFolder)
{
    struct Case {
        const char* id;
        const char* fileName;
    };
    // Every character that is not an ASCII letter, digit, underscore or hyphen becomes one '_'.
    // Dots and slashes are included, so "../../" turns into six underscores. Each non-ASCII
    // character also becomes one '_', and an empty id gives just ".jpg".
    const Case cases[] = {
        {"b_archive", "b_archive.jpg"},
        {"c_lx3k9-Z", "c_lx3k9-Z.jpg"},
        {"../../etc/passwd", "______etc_passwd.jpg"},
        {"..", "__.jpg"},
        {"a/b\\c", "a_b_c.jpg"},
        {"x y.z:", "x_y_z_.jpg"},
        {"é\xe2\x80\x8b", "__.jpg"},
        {"", ".jpg"},
    };
    // Expected folder: site_previews inside the data folder, as an absolute path.
    const QString folder = QDir(dir.filePath(QStringLiteral("site_previews"))).absolutePath();
    for (const Case& c : cases) {
        const QString id = QString::fromUtf8(c.id);
        EXPECT_EQ(SitesController::previewFileName(id), QString::fromUtf8(c.fileName)) << c.id;
        // Whatever the id, the preview file resolves directly inside that folder.
        EXPECT_EQ(QFileInfo(controller->previewFile(id)).absolutePath(), folder) << c.id;
    }
    // Very long ids are shortened, and stay apart.
    const QString longA = QString(300, u'a') + QStringLiteral("1");
    const QString longB = QString(300, u'a') + QStringLiteral("2");
    const QString nameA = SitesController::previewFileName(longA);
    // At most 120 characters, extension included.
    EXPECT_LE(nameA.size(), 120);
    EXPECT_TRUE(nameA.endsWith(QStringLiteral(".jpg")));
    // The shortened names differ, so the last character still counts. Computing the same id again
    // gives the same name.
    EXPECT_NE(nameA, SitesController::previewFileName(longB));
    EXPECT_EQ(nameA, SitesController::previewFileName(longA));
}

TEST_F(SitesControllerTest, SavingAPreviewWritesItRaisesTheVersionAndNotifies)
{
    // A path-like id checks that the file lands under its sanitised name.
    const QString id = QStringLiteral("../escape");
    EXPECT_EQ(controller->previewVersion(id), 0);
    EXPECT_FALSE(controller->hasPreview(id));
    // With no preview file, a refresh is needed.
    EXPECT_TRUE(controller->previewNeedsRefresh(id));

    QSignalSpy changed(controller.get(), &SitesController::changed);
    test::await(controller->savePreview(id, QByteArray("\xff\xd8 first", 8)));
    // The version starts at 0 and rises by one with each successful save, counted per id.
    EXPECT_EQ(controller->previewVersion(id), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(controller->hasPreview(id));
    // "../escape" becomes "___escape": each of the three leading characters is replaced.
    EXPECT_EQ(readFile(QStringLiteral("site_previews/___escape.jpg")), QByteArray("\xff\xd8 first", 8));
    // Nothing is written outside site_previews.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("escape.jpg"))));

    test::await(controller->savePreview(id, QByteArray("second")));
    EXPECT_EQ(controller->previewVersion(id), 2);
    EXPECT_EQ(readFile(QStringLiteral("site_previews/___escape.jpg")), QByteArray("second"));
    // Other ids keep version 0.
    EXPECT_EQ(controller->previewVersion(QStringLiteral("other")), 0);
    // Only the picture is in the folder: no temporary is left behind.
    EXPECT_EQ(QDir(path(QStringLiteral("site_previews"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{"___escape.jpg"});
}

TEST_F(SitesControllerTest, APreviewThatCannotBeWrittenChangesNothing)
{
    // A file where the preview folder should be.
    writeFile(QStringLiteral("site_previews"), "not a folder");
    QSignalSpy changed(controller.get(), &SitesController::changed);
    // The folder cannot be made because a file is in the way. The version, the notification count
    // and hasPreview all stay as they were.
    test::await(controller->savePreview(QStringLiteral("b_archive"), QByteArray("jpeg")));
    EXPECT_EQ(controller->previewVersion(QStringLiteral("b_archive")), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(controller->hasPreview(QStringLiteral("b_archive")));

    // Nor does a picture too large to be a preview.
    QDir(dir.path()).remove(QStringLiteral("site_previews"));
    // One byte over kMaxPreviewBytes is refused. The folder can be made again at this point, so
    // the size alone is what fails the save.
    QByteArray huge(SitesController::kMaxPreviewBytes + 1, 'x');
    test::await(controller->savePreview(QStringLiteral("b_archive"), huge));
    EXPECT_FALSE(controller->hasPreview(QStringLiteral("b_archive")));
    EXPECT_EQ(controller->previewVersion(QStringLiteral("b_archive")), 0);
}

TEST_F(SitesControllerTest, APreviewNeedsRefreshAfterADay)
{
    struct Case {
        int hoursOld;
        bool refresh;
    };
    // Age is measured from the file's modification time against the controller clock. Older than
    // 24 hours needs a refresh, while a time two hours in the future does not. The 23 and 25 hour
    // cases bracket the day boundary.
    const Case cases[] = {{25, true}, {23, false}, {0, false}, {-2, false}, {24 * 30, true}};
    test::await(controller->savePreview(QStringLiteral("b_ubuntu"), QByteArray("jpeg")));
    for (const Case& c : cases) {
        QFile file(controller->previewFile(QStringLiteral("b_ubuntu")));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The modification time is set relative to the injected clock, not the wall clock.
        ASSERT_TRUE(file.setFileTime(now.addSecs(-3600LL * c.hoursOld), QFileDevice::FileModificationTime));
        file.close();
        EXPECT_EQ(controller->previewNeedsRefresh(QStringLiteral("b_ubuntu")), c.refresh) << c.hoursOld;
    }
}
