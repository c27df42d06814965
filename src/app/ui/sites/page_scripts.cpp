/*
 * Builds the JavaScript sources that the site browser runs inside the page: one collects magnet
 * and .torrent links with their text and pairing group, one marks the page element holding given
 * links, and one locates a single link. Arguments are passed by appending a JSON-encoded value as
 * the call argument of an immediately invoked function, so URLs are never spliced into code text
 * by hand.
 */
#include "app/ui/sites/page_scripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace hl::page_scripts {

namespace {

// QJsonDocument only holds arrays and objects, so the value is wrapped in a one-element array and
// indexed back out. For example, the string a"b becomes ["a\"b"][0].
QString jsonText(const QJsonValue& value)
{
    // A JSON value is a valid JavaScript expression.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)) + QStringLiteral("[0]");
}

} // namespace

QString scan()
{
    // Kind 1 is a magnet (a magnet: scheme or an xt=urn:btih parameter) and kind 2 a .torrent
    // path, both read from the resolved href. Every ancestor below body counts the magnets and
    // files inside it. A link gets a group name only when its nearest ancestor holding two or more
    // links holds exactly one of each, which pairs a magnet with its file; otherwise the group is
    // empty. Link text shorter than 3 characters falls back to the first line of an enclosing row.
    // Duplicate and overlong URLs are skipped, and collection stops once the running size,
    // counting 16 extra per entry, passes the total cap.
    return QStringLiteral(R"JS((function () {
  var MAX_LINKS = 3000, MAX_URL = 4096, MAX_TEXT = 300, MAX_TOTAL = 3 * 1024 * 1024;
  var fileRe = /\.torrent($|[?#])/i, magnetRe = /^magnet:/i, btihRe = /[?&]xt=urn:btih:/i;
  function kindOf(href) {
    if (typeof href !== 'string' || !href) return 0;
    if (magnetRe.test(href) || btihRe.test(href)) return 1;
    if (fileRe.test(href)) return 2;
    return 0;
  }
  var body = document.body, root = document.documentElement;
  var anchors = document.querySelectorAll('a[href]');
  var found = [];
  for (var i = 0; i < anchors.length && found.length < MAX_LINKS; i++) {
    var k = kindOf(anchors[i].href);
    if (k) found.push([anchors[i], anchors[i].href, k]);
  }
  var counts = new Map();
  for (var f = 0; f < found.length; f++) {
    for (var el = found[f][0].parentElement; el && el !== body && el !== root; el = el.parentElement) {
      var c = counts.get(el);
      if (!c) { c = [0, 0]; counts.set(el, c); }
      c[found[f][2] - 1]++;
    }
  }
  function groupFor(a, names) {
    var el = a.parentElement;
    for (var level = 0; level < 8 && el && el !== body && el !== root; level++, el = el.parentElement) {
      var c = counts.get(el) || [0, 0];
      if (c[0] + c[1] < 2) continue;
      if (c[0] === 1 && c[1] === 1) {
        if (!names.has(el)) names.set(el, 'g' + (names.size + 1));
        return names.get(el);
      }
      return '';
    }
    return '';
  }
  function firstLine(text) {
    text = (text || '').trim();
    var end = text.indexOf('\n');
    return (end < 0 ? text : text.slice(0, end)).trim();
  }
  function textFor(a) {
    var text = ((a.innerText || '').trim() || (a.title || '').trim() || (a.getAttribute('aria-label') || '').trim());
    if (text.length < 3) {
      var row = a.closest('tr, li, article, .item, .card, div');
      if (row) text = firstLine(row.innerText).slice(0, 2000);
    }
    return text.slice(0, MAX_TEXT);
  }
  var seen = new Set(), names = new Map(), out = [], total = 0;
  for (var j = 0; j < found.length; j++) {
    var href = found[j][1];
    if (seen.has(href) || href.length > MAX_URL) continue;
    seen.add(href);
    var entry = [href, textFor(found[j][0]), groupFor(found[j][0], names)];
    total += href.length + entry[1].length + 16;
    if (total > MAX_TOTAL) break;
    out.push(entry);
  }
  return JSON.stringify(out);
})())JS");
}

QString highlight(const QStringList& urls)
{
    QJsonArray list;
    for (const QString& url : urls)
        list.append(url);
    // Injects its style once, then always clears earlier marks, so an empty list answers 'cleared'
    // and leaves nothing marked. The first visible matching anchor picks the row: its closest
    // row-like container, unless that holds more than two torrent links, with the link's parent as
    // the fallback. Every matching anchor is marked as well. The page scrolls only when the row's
    // top is within 60 pixels of the viewport top or its bottom within 20 pixels of the viewport
    // bottom.
    return QStringLiteral(R"JS((function (urls) {
  var ROW = 'harborline-hl-row', LINK = 'harborline-hl-link', STYLE = 'harborline-hl-style';
  if (!document.getElementById(STYLE)) {
    var style = document.createElement('style');
    style.id = STYLE;
    style.textContent =
      '.' + ROW + '{outline:3px solid #F5A623 !important;outline-offset:2px !important;' +
      'background:rgba(245,166,35,.20) !important;box-shadow:0 0 6px rgba(245,166,35,.25) !important;' +
      'transition:background .15s,outline-color .15s;}' +
      '.' + LINK + '{background:#F5A623 !important;color:#111 !important;border-radius:3px !important;' +
      'transition:background .15s;}';
    (document.head || document.documentElement).appendChild(style);
  }
  document.querySelectorAll('.' + ROW + ',.' + LINK).forEach(function (el) {
    el.classList.remove(ROW); el.classList.remove(LINK);
  });
  if (!urls.length) return 'cleared';
  var wanted = new Set(urls), matches = [];
  document.querySelectorAll('a[href]').forEach(function (a) { if (wanted.has(a.href)) matches.push(a); });
  if (!matches.length) return 'none';
  var link = matches.find(function (a) {
    var r = a.getBoundingClientRect(), s = getComputedStyle(a);
    return r.width > 0 && r.height > 0 && s.visibility !== 'hidden' && s.display !== 'none';
  }) || matches[0];
  var fileRe = /\.torrent($|[?#])/i;
  function torrentLinks(el) {
    var n = 0;
    el.querySelectorAll('a[href]').forEach(function (a) {
      if (/^magnet:/i.test(a.href) || fileRe.test(a.href)) n++;
    });
    return n;
  }
  var box = link.closest('tr, li, article, [class*="item"], [class*="card"], [class*="row"], [class*="result"]');
  if (box && torrentLinks(box) > 2) box = null;
  if (!box || box === document.body || box === document.documentElement) box = link.parentElement || link;
  box.classList.add(ROW);
  matches.forEach(function (a) { a.classList.add(LINK); });
  var r = box.getBoundingClientRect();
  if (r.top < 60 || r.bottom > window.innerHeight - 20) box.scrollIntoView({behavior: 'smooth', block: 'center'});
  return 'ok';
})()JS") + jsonText(list) + QStringLiteral(")");
}

QString linkCentre(const QString& url)
{
    // Scrolls the first anchor whose resolved href equals the URL to the centre before measuring,
    // so the rounded centre point lies in the viewport. Answers null when no anchor matches.
    return QStringLiteral(R"JS((function (url) {
  var a = Array.prototype.find.call(document.querySelectorAll('a[href]'), function (x) { return x.href === url; });
  if (!a) return null;
  a.scrollIntoView({block: 'center'});
  var r = a.getBoundingClientRect();
  return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
})()JS") + jsonText(url) + QStringLiteral(")");
}

} // namespace hl::page_scripts
