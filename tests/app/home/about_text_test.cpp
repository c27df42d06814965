/*
 * Tests the About text: the HTML is turned into plain text so the checks can look for the engine
 * line and the data credits, and a second test checks that an engine name containing markup is
 * escaped so it appears literally instead of becoming a tag.
 */
#include "app/ui/home/about_text.h"

#include <QTextDocument>

#include <gtest/gtest.h>

namespace hl {
namespace {

QString plain(const QString& html)
{
    // Letting a text document parse the HTML means the assertions match what a reader sees, not
    // the markup.
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

TEST(AboutText, CreditsTheShippedLocationAndMapData)
{
    const QString text = plain(aboutText(QStringLiteral("libtorrent 2.0.8")));
    EXPECT_TRUE(text.contains(QStringLiteral("Engine: libtorrent 2.0.8"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("nro.net"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("CC BY 4.0"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Natural Earth"))) << text.toStdString();
}

TEST(AboutText, TheEngineNameIsShownAsTextNotMarkup)
{
    const QString html = aboutText(QStringLiteral("<img src=x>engine"));
    EXPECT_FALSE(html.contains(QStringLiteral("<img"))) << html.toStdString();
    // The markup must be absent from the raw HTML yet present word for word in the plain text,
    // which means it was escaped.
    EXPECT_TRUE(plain(html).contains(QStringLiteral("<img src=x>engine")));
}

} // namespace
} // namespace hl
