#include "frame/ConfigStore.h"

#include "frame/Logging.h"
#include "frame/Utils.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

ConfigStore configStore;
ConfigStore secondConfigStore;

namespace {

// Replaces the value and rest of key in one table, or appends a new entry;
// index maps every key of the table to its position.
void setInTable(QHash<QString, qsizetype> &index, QStringList &keys, QStringList &values, QStringList &rests,
                QStringList &comments, const QString &key, const QString &value, const QString &rest,
                const QString &comment)
{
    const auto found = index.constFind(key);
    if (found != index.constEnd()) {
        values[*found] = value;
        rests[*found] = rest;
        return;
    }
    index.insert(key, keys.size());
    keys.append(key);
    values.append(value);
    rests.append(rest);
    comments.append(comment);
}

QString valueIn(const QHash<QString, qsizetype> &index, const QStringList &values, const QString &key,
                const QString &defaultValue)
{
    const auto found = index.constFind(key);
    return found != index.constEnd() ? values.at(*found) : defaultValue;
}

} // namespace

void ConfigStore::setValue(const QString &key, const QString &value, const QString &rest, const QString &comment)
{
    const QString upper = key.toUpper();
    setInTable(m_keyIndex, m_keys, m_values, m_rests, m_comments, key, value, rest, comment);
    setInTable(m_upperKeyIndex, m_upperKeys, m_upperValues, m_upperRests, m_upperComments, upper, value, rest,
               comment);
    if (!m_keepHistory)
        return;
    if (m_histKeys.size() >= maxHistoryEntries) {
        if (!m_historyFullSaid)
            qCDebug(lcFrame).noquote() << QStringLiteral("Settings history full (%1 settings), later ones not kept in it")
                                      .arg(maxHistoryEntries);
        m_historyFullSaid = true;
        return;
    }
    m_histKeys.append(key);
    m_histUpperKeys.append(upper);
    m_histValues.append(value);
    m_histRests.append(rest);
    m_histComments.append(comment);
}

void ConfigStore::parseArgs(int argc, char **argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromUtf8(argv[i]));
    parseArgs(args);
}

void ConfigStore::parseArgs(const QStringList &args)
{
    const QLatin1Char dash('-');
    qsizetype i = 0;
    while (i < args.size()) {
        if (!args.at(i).startsWith(dash)) {
            ++i;
            continue;
        }
        const QString &key = args.at(i);
        qsizetype j = i + 1;
        QStringList following;
        while (j < args.size() && !args.at(j).startsWith(dash))
            following.append(args.at(j++));
        setValue(key, following.isEmpty() ? QString() : following.first(), following.join(QLatin1Char(' ')));
        i = j;
    }
}

bool ConfigStore::readConfigFile(const QString &fileName)
{
    ReadState state;
    return readConfigFile(fileName, state);
}

bool ConfigStore::readConfigFile(const QString &fileName, ReadState &state)
{
    const QString cantOpen = QStringLiteral("Can't open config file : ");
    QStringList &openFiles = state.openFiles;
    int &filesOpened = state.filesOpened;
    if (filesOpened >= maxFilesPerRead) {
        qCDebug(lcFrame).noquote() << QStringLiteral("Too many config files (%1), not read : %2").arg(maxFilesPerRead).arg(fileName);
        return false;
    }
    // An empty name (no settings file found) is not tried, which spares Qt's
    // own warning. A zero character ends the name the system sees, so every
    // name that only differs after it would pass the cycle check below as
    // another file. Devices and pipes (/dev/zero, a FIFO) can block or never
    // end: only regular files are read.
    QFile file(fileName);
    if (fileName.isEmpty() || fileName.contains(QChar(0)) || !QFileInfo(fileName).isFile()
        || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcFrame).noquote() << cantOpen + fileName;
        return false;
    }
    ++filesOpened;
    // A file that is already being read up the INCLUDE chain would include
    // itself again and again: refuse it like a file that does not open.
    const QFileInfo info(file);
    const QString identity = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    if (openFiles.contains(identity)) {
        qCDebug(lcFrame).noquote() << cantOpen + fileName;
        return false;
    }
    openFiles.append(identity);

    QTextStream in(&file);
    QString line;
    const QString include = QStringLiteral("INCLUDE");
    // A piece of maxLineChars + 1 characters is a line too long; the stream
    // leaves the rest of it (up to its line end) for the next pieces.
    const qsizetype pieceChars = maxLineChars + 1;
    bool inLongLine = false;
    while (!state.stopped && in.readLineInto(&line, pieceChars)) {
        // A file included a thousand times is read a thousand times: the
        // bound is on what the whole read takes in.
        state.chars += line.size() + 1;
        if (state.chars > maxCharsPerRead) {
            qCDebug(lcFrame).noquote() << QStringLiteral("Config read stopped after %1 characters in : %2")
                                      .arg(maxCharsPerRead)
                                      .arg(fileName);
            state.stopped = true;
            break;
        }
        if (inLongLine || line.size() == pieceChars) {
            if (!inLongLine)
                qCDebug(lcFrame).noquote() << QStringLiteral("Config line longer than %1 characters passed over in : %2")
                                          .arg(maxLineChars)
                                          .arg(fileName);
            inLongLine = line.size() == pieceChars;
            continue;
        }
        line = stripComment(line);
        if (isBlankLine(line))
            continue;
        QString key;
        QString value;
        const QString rest = takeItem(line, key);
        takeItem(rest, value);
        if (key.toUpper() == include)
            readConfigFile(value, state);
        else
            setValue(key, value, rest, QString());
    }
    openFiles.removeLast();
    return true;
}

QString ConfigStore::configValue(const QString &key, const QString &defaultValue) const
{
    return valueIn(m_upperKeyIndex, m_upperValues, key.toUpper(), defaultValue);
}

QString ConfigStore::configValueExact(const QString &key, const QString &defaultValue) const
{
    return valueIn(m_keyIndex, m_values, key, defaultValue);
}

QStringList ConfigStore::configValues(const QString &key, const QStringList &keys, const QStringList &values) const
{
    QStringList found;
    const qsizetype n = std::min(keys.size(), values.size());
    for (qsizetype j = 0; j < n; ++j) {
        if (keys.at(j) == key)
            found.append(values.at(j));
    }
    return found;
}

QStringList ConfigStore::configValues(const QString &key) const
{
    return configValues(key.toUpper(), m_histUpperKeys, m_histRests);
}
