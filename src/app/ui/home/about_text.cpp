/*
 * Builds the About box as HTML: the product line, the engine name, then small-print data credits
 * with links. Each translatable sentence goes under the AboutBox context.
 */
#include "app/ui/home/about_text.h"

#include <QCoreApplication>

namespace hl {

namespace {

// A plain struct with the translation macro gives tr() its own context without needing a QObject.
struct AboutBox {
    Q_DECLARE_TR_FUNCTIONS(AboutBox)
};

} // namespace

QString aboutText(const QString& engineName)
{
    QString text = QStringLiteral("<b>Harborline</b><br>");
    text += AboutBox::tr("A BitTorrent client.") + QStringLiteral("<br>");
    // The engine name is HTML-escaped because the result is rich text and the name comes from the
    // caller.
    text += AboutBox::tr("Engine: %1").arg(engineName.toHtmlEscaped());
    text += QStringLiteral("<p><small>");
    // The credits carry anchor tags, so the label showing this text must be set to rich text for
    // the links to appear as links.
    text += AboutBox::tr("Peer locations: IP address data by the regional internet registries, from the Number "
                         "Resource Organization (<a href=\"https://www.nro.net/\">nro.net</a>), licensed under "
                         "<a href=\"https://creativecommons.org/licenses/by/4.0/\">CC BY 4.0</a>; compiled by "
                         "ip-location-db.");
    text += QStringLiteral("<br>");
    text += AboutBox::tr("Maps: made with <a href=\"https://www.naturalearthdata.com/\">Natural Earth</a> "
                         "(public domain).");
    text += QStringLiteral("</small></p>");
    return text;
}

} // namespace hl
