#pragma once

#include <QList>
#include <QString>

namespace hl {

// One officially assigned ISO 3166-1 alpha-2 code and its English name.
struct CountryEntry {
    QString code;
    QString name;
};

namespace country_list {

// Every assigned code (249), ordered by name in plain character-code order.
const QList<CountryEntry>& all();
// The English name of an upper-case code; empty when the code is not assigned.
QString nameOf(const QString& code);

} // namespace country_list

} // namespace hl
