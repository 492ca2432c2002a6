// lumetra-demo FOLDER: writes the demonstration data set into FOLDER (see
// DemoStack) and prints the command that runs it.

#include "tools/demo/DemoStack.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        err << "usage: lumetra-demo FOLDER\n"
               "Writes a Cu K-edge demo stack, two reference spectra and demo.bat into FOLDER.\n";
        return 2;
    }
    QString error;
    if (!DemoStack::write(args.at(1), &error)) {
        err << error << "\n";
        return 1;
    }
    const QString bat = QDir(args.at(1)).absoluteFilePath(QStringLiteral("demo.bat"));
    out << "Demo written to " << QDir(args.at(1)).absolutePath() << "\n"
        << "Run it with:  lumetra -b \"" << bat << "\" -x\n";
    return 0;
}
