#include "queryapi/environment/libraryoption.h"

namespace varentek::lvx::lvxqueryapi {

namespace {

const QString shortForm = QStringLiteral("-l");
const QString endOfOptions = QStringLiteral("--");
// Qt takes either name after "--".
const QStringList longForms{QStringLiteral("--library"), QStringLiteral("--l")};

// The option's name as written and the value written into the argument
// itself: "--library=v" and "-l=v" drop the '=', "-lv" keeps all.
std::optional<LibraryOptionUse> attachedValue(const QString &argument)
{
    for (const QString &longForm : longForms) {
        if (argument.startsWith(longForm + QLatin1Char('=')))
            return LibraryOptionUse{longForm, argument.mid(longForm.size() + 1)};
    }
    if (argument.size() > shortForm.size() && argument.startsWith(shortForm)) {
        const bool assigned = argument.at(shortForm.size()) == QLatin1Char('=');
        return LibraryOptionUse{shortForm, argument.mid(shortForm.size() + (assigned ? 1 : 0))};
    }
    return std::nullopt;
}

} // namespace

namespace {

// Walks the library options of `args`, handing each use with the index of
// its first argument and how many arguments it takes (one or two).
template<typename Visit>
void walkLibraryOptions(const QStringList &args, Visit visit)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &argument = args.at(i);
        if (argument == endOfOptions)
            break;
        if (argument == shortForm || longForms.contains(argument)) {
            LibraryOptionUse use{argument, std::nullopt};
            const qsizetype first = i;
            if (i + 1 < args.size())
                use.value = args.at(++i);
            visit(use, first, i - first + 1);
        } else if (const std::optional<LibraryOptionUse> use = attachedValue(argument)) {
            visit(*use, i, 1);
        }
    }
}

} // namespace

QList<LibraryOptionUse> findLibraryOptions(const QStringList &args)
{
    QList<LibraryOptionUse> uses;
    walkLibraryOptions(args, [&](const LibraryOptionUse &use, qsizetype, qsizetype) { uses.append(use); });
    return uses;
}

QList<bool> libraryOptionArguments(const QStringList &args)
{
    QList<bool> taken(args.size(), false);
    walkLibraryOptions(args, [&](const LibraryOptionUse &, qsizetype first, qsizetype count) {
        for (qsizetype i = first; i < first + count; ++i)
            taken[i] = true;
    });
    return taken;
}

} // namespace varentek::lvx::lvxqueryapi
