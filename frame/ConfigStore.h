#pragma once

// Text settings: keys with values from the command line and the settings
// file. Keys are kept twice, with exact case and upper-cased, so they can be
// looked up either way; a history keeps every setting in the order made, so
// all lines of one key (the start-up batch) can be collected.
//
// Not thread-safe: the global stores are filled and read in the GUI thread;
// the batch interpreter's variable store lives in its own thread only.

#include <QHash>
#include <QString>
#include <QStringList>

class ConfigStore
{
public:
    // NoHistory: settings replace in the tables only, the history stays empty
    // (a store that is set again and again, such as the batch variables,
    // then keeps its size).
    enum HistoryMode { KeepHistory, NoHistory };

    ConfigStore() = default;
    explicit ConfigStore(HistoryMode mode)
        : m_keepHistory(mode == KeepHistory)
    {
    }
    ConfigStore(const ConfigStore &) = delete;
    ConfigStore &operator=(const ConfigStore &) = delete;

    // Records one setting: a later setting of a key replaces the value and the
    // rest in both tables (the key keeps its place and its comment); the
    // history keeps every setting.
    void setValue(const QString &key, const QString &value, const QString &rest = QString(),
                  const QString &comment = QString());

    // Every item that begins with "-" becomes a key; its value is the next
    // item unless that also begins with "-" (then empty); its rest is the
    // following items up to the next "-" item, joined by single blanks.
    // Items are taken as UTF-8.
    void parseArgs(int argc, char **argv);
    void parseArgs(const QStringList &args);

    // Reads a settings file: "key value ..." per line, "#" comments outside
    // quotes, "INCLUDE file" (any case) read in place. Relative names are
    // taken from the working directory. False, with the debug line
    // "Can't open config file : <name>", when the file cannot be opened, is no
    // regular file, has a zero character in its name or is already being read
    // further up the INCLUDE chain (a cycle). One read opens at most
    // maxFilesPerRead files (further INCLUDE lines are passed over with a
    // debug line); a line longer than maxLineChars is passed over with a
    // debug line. One read takes in at most maxCharsPerRead characters (line
    // ends counted) over all its files, however often a file is included:
    // the line that would pass the bound and everything after it are not
    // read, with one debug line.
    bool readConfigFile(const QString &fileName);

    static constexpr int maxFilesPerRead = 1000;
    static constexpr qsizetype maxLineChars = 65536;
    static constexpr qint64 maxCharsPerRead = qint64(4) << 20;
    // The history keeps the first maxHistoryEntries settings; later ones
    // change the tables only (one debug line when the first is left out).
    static constexpr qsizetype maxHistoryEntries = 100000;

    // Lookup in any case / with exact case; a key that was set with an empty
    // value gives the empty text, the default only serves unset keys.
    QString configValue(const QString &key, const QString &defaultValue) const;
    QString configValueExact(const QString &key, const QString &defaultValue) const;

    // values[j] for every j where keys[j] equals key exactly, in index order.
    QStringList configValues(const QString &key, const QStringList &keys, const QStringList &values) const;
    // The rests of every setting of key, compared in any case, in the order
    // made, including settings that later ones replaced (the start-up batch).
    QStringList configValues(const QString &key) const;

    // Whether the key was ever set, exact case (how options are tested).
    bool containsExact(const QString &key) const { return m_keyIndex.contains(key); }

    // Exact-case table, keys in the order first set.
    const QStringList &keys() const { return m_keys; }
    const QStringList &values() const { return m_values; }
    const QStringList &rests() const { return m_rests; }
    const QStringList &comments() const { return m_comments; }

    // Upper-case table.
    const QStringList &upperKeys() const { return m_upperKeys; }
    const QStringList &upperValues() const { return m_upperValues; }

    // History, one entry per setting.
    const QStringList &historyKeys() const { return m_histKeys; }
    const QStringList &historyUpperKeys() const { return m_histUpperKeys; }
    const QStringList &historyValues() const { return m_histValues; }
    const QStringList &historyRests() const { return m_histRests; }
    const QStringList &historyComments() const { return m_histComments; }

private:
    // The state of one read over its INCLUDE chain.
    struct ReadState
    {
        QStringList openFiles; // identities of the files being read, outermost first
        int filesOpened = 0;
        qint64 chars = 0;      // characters taken in so far
        bool stopped = false;  // the character bound was reached
    };
    bool readConfigFile(const QString &fileName, ReadState &state);

    QStringList m_keys, m_values, m_rests, m_comments;
    QStringList m_upperKeys, m_upperValues, m_upperRests, m_upperComments;
    // Position of every key in its table: lookups and settings in constant
    // time, however many keys a settings file (or a batch) defines.
    QHash<QString, qsizetype> m_keyIndex, m_upperKeyIndex;
    QStringList m_histKeys, m_histUpperKeys, m_histValues, m_histRests, m_histComments;
    bool m_keepHistory = true;
    bool m_historyFullSaid = false;
};

// The settings of the program, filled once at start-up by main.
extern ConfigStore configStore;
// A store that nothing fills. Kept for code that expects it; the network
// switches (USE_STARS, USE_TCP, TcpTarget_IP, TcpTarget_PORT, USE_SERVER,
// TcpServer_PORT) are read from configStore so that a user can turn them off.
extern ConfigStore secondConfigStore;
