#include "services/settings_salvage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;
using settings_salvage::Json;

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QDateTime kMoment(QDate(2026, 12, 15), QTime(19, 0, 0));

} // namespace

TEST(SettingsSalvage, KeepsTheCompleteMembersBeforeTheDamage)
{
    struct Case {
        QByteArray text;
        const char* salvaged;
    };
    const Case cases[] = {
        // Cut off inside a text: everything before it.
        {R"({"listenPort": 51413, "startOnAdd": false, "defaultSavePath": "/data/tor)",
         R"({"listenPort":51413,"startOnAdd":false})"},
        // Cut off right after a number: its last digits may be missing.
        {R"({"startOnAdd": false, "listenPort": 514)", R"({"startOnAdd":false})"},
        // A number followed by its comma is whole.
        {R"({"listenPort": 51413,)", R"({"listenPort":51413})"},
        // Lists of scalars survive when closed; a cut one does not.
        {R"({"blockAllCountries": ["DE", "FR"], "blockLeechCountries": ["CN", "R)",
         R"({"blockAllCountries":["DE","FR"]})"},
        // Garbage in the middle stops the reading there.
        {R"({"themeMode": "dark", "listenPort": 7000 x, "startOnAdd": false})",
         R"({"themeMode":"dark"})"},
        // Trailing garbage after a complete object loses nothing.
        {R"({"seedRatio": 1.5, "seedGoal": 1}}}})", R"({"seedRatio":1.5,"seedGoal":1})"},
        // Nested values before the cut come along whole.
        {R"({"a": {"b": 1}, "enableDht": false, "x": [1, {"y": 2}, 3], "z)",
         R"({"a": {"b": 1}, "enableDht": false, "x": [1, {"y": 2}, 3]})"},
        // A text or literal at the cut is whole; a cut inside a literal is not.
        {R"({"listenPort": 1, "defaultSavePath": "/data")", R"({"listenPort":1,"defaultSavePath":"/data"})"},
        {R"({"listenPort": 1, "startOnAdd": true)", R"({"listenPort":1,"startOnAdd":true})"},
        {R"({"listenPort": 1, "startOnAdd": fal)", R"({"listenPort":1})"},
        // Zeros where the end of the file was.
        {QByteArray("{\"listenPort\": 51413}\0\0\0", 24), R"({"listenPort":51413})"},
        {QByteArray("{\"enableDht\": true, \"listenPort\": 514\0\0", 39), R"({"enableDht":true})"},
        // Not an object at all.
        {"[1, 2, 3", "{}"},
        {"42 43", "{}"},
        {"", "{}"},
        {"\xff\xfe\x00", "{}"},
        {R"({"proxyHost": "bad \xff byte", "listenPort": 1})", "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(settings_salvage::salvageMembers(c.text), Json::parse(c.salvaged));
    }
}

TEST(SettingsSalvage, ADamagedFileIsKeptBesideItByteForByteAndLeftInPlace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    const QByteArray damaged("{\"listenPort\": 51413, \"startOnAdd\": false, \"defaultSavePath\": \"/srv/t\xff");
    writeFile(path, damaged);

    const settings_salvage::SettingsFileRead read = settings_salvage::readSettingsFile(path, kMoment, 1 << 20);
    EXPECT_TRUE(read.damaged);
    EXPECT_EQ(read.map, Json::parse(R"({"listenPort":51413,"startOnAdd":false})"));
    EXPECT_EQ(read.keptAs, dir.filePath(QStringLiteral("settings.damaged-20261215-190000.json")));
    EXPECT_EQ(readFile(read.keptAs), damaged);
    EXPECT_EQ(readFile(path), damaged);

    // Read again before anything was saved: the same damage, the same copy.
    const settings_salvage::SettingsFileRead again =
        settings_salvage::readSettingsFile(path, kMoment.addSecs(3600), 1 << 20);
    EXPECT_EQ(again.keptAs, read.keptAs);
    EXPECT_EQ(QDir(dir.path()).entryList({settings_salvage::keptFilePattern()}).size(), 1);

    // Other damage in the same second gets a name of its own.
    writeFile(path, "{\"listenPort\": ");
    const settings_salvage::SettingsFileRead other = settings_salvage::readSettingsFile(path, kMoment, 1 << 20);
    EXPECT_EQ(other.keptAs, dir.filePath(QStringLiteral("settings.damaged-20261215-190000-2.json")));
    EXPECT_EQ(readFile(other.keptAs), QByteArray("{\"listenPort\": "));
}

TEST(SettingsSalvage, SoundOrMissingFilesAreNotDamage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    const settings_salvage::SettingsFileRead missing = settings_salvage::readSettingsFile(path, kMoment, 1 << 20);
    EXPECT_FALSE(missing.damaged);
    EXPECT_EQ(missing.map, Json::object());

    // Wrongly typed values are the reader's business, not damage.
    writeFile(path, R"({"listenPort": "many", "startOnAdd": false})");
    const settings_salvage::SettingsFileRead typed = settings_salvage::readSettingsFile(path, kMoment, 1 << 20);
    EXPECT_FALSE(typed.damaged);
    EXPECT_EQ(typed.map, Json::parse(R"({"listenPort": "many", "startOnAdd": false})"));

    // A folder in the file's place is left alone.
    QFile::remove(path);
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("settings.json/inside")));
    EXPECT_FALSE(settings_salvage::readSettingsFile(path, kMoment, 1 << 20).damaged);
    EXPECT_TRUE(QDir(dir.path()).entryList({settings_salvage::keptFilePattern()}).isEmpty());
}

TEST(SettingsSalvage, AFileTooLargeToReadIsKeptAndReadAsNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    const QByteArray big = "{\"listenPort\": 7000, \"pad\": \"" + QByteArray(4096, 'x') + "\"}";
    writeFile(path, big);
    const settings_salvage::SettingsFileRead read = settings_salvage::readSettingsFile(path, kMoment, 1024);
    EXPECT_TRUE(read.damaged);
    EXPECT_EQ(read.map, Json::object());
    EXPECT_EQ(readFile(read.keptAs), big);
}
