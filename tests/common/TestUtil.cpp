#include "common/TestUtil.h"

#include <QFile>

namespace TestUtil {

bool writeTextFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(content) == content.size();
}

} // namespace TestUtil
