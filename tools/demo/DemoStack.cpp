/*
 * Generates the noise-free demo data set from closed formulas and writes it to disk along with the
 * batch file that analyses it. write checks the target path, creates I1, I0 and maps, then fills
 * two reused buffers for each energy of energies() with counts from beamCounts, muOf and
 * fractionA. It saves them as 16-bit TIFFs named by imageName, then writes the uniform dark image,
 * the two reference spectra over the same energies and demo.bat from batchText. The batch depends
 * on the same constants: energyPattern must read back what imageName writes, and its regions and
 * scales come from Width, Height, ShadedRows and EdgeShiftMin/Max. The first failure returns false
 * with a message, leaving files already written in place.
 */
#include "tools/demo/DemoStack.h"

#include "input/TiffWriter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Used in muOf to turn atan's range of -pi/2 to pi/2 into a step from 0 to 1.
constexpr double Pi = 3.14159265358979323846;

// Returns false so call sites can return fail(...) in one statement; with a null error the message
// is dropped.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

quint16 toCounts(double v)
{
    // Clamping before the cast makes out-of-range values saturate instead of wrapping: 70000 gives
    // 65535 and -3 gives 0.
    return quint16(std::lround(std::clamp(v, 0.0, 65535.0)));
}

// Two-column reference spectrum (energy in eV, mu t) at the energies of the
// images, so that a reference and a pixel spectrum of the same phase are
// normalised over the same points and fit with weight 1.
bool writeReference(const QString &path, const QString &title, double edge)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&f);
    out << "# " << title << "\n";
    out << "# Lumetra demo reference, edge at " << edge << " eV\n";
    out << "# energy(eV) mu\n";
    // One line per image energy; one decimal is enough because every energy is a whole number of
    // eV.
    for (double e : DemoStack::energies()) {
        out << QString::number(e, 'f', 1) << ' ' << QString::number(DemoStack::muOf(e, edge), 'f', 6) << '\n';
    }
    // Flushing before the check lets a write error still in the stream's buffer show up in
    // f.error().
    out.flush();
    return f.error() == QFile::NoError;
}

bool writeText(const QString &path, const QString &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    const QByteArray bytes = text.toUtf8();
    // Succeeds only when every byte was written.
    return f.write(bytes) == bytes.size();
}

} // namespace

QList<double> DemoStack::energies()
{
    QList<double> es;
    // 8880 to 8955 eV, 16 points; stopping below 8960 keeps that energy from appearing twice, as
    // the next loop starts there.
    for (double e = 8880; e < 8960; e += 5)
        es << e;
    // 8960 to 9000 eV inclusive, 41 points at 1 eV through both edges.
    for (double e = 8960; e <= 9000; e += 1)
        es << e;
    // 9005 to 9080 eV, 16 points. The steps are whole numbers, so the sums stay exact in double.
    for (double e = 9005; e <= 9080; e += 5)
        es << e;
    return es;
}

double DemoStack::fractionA(int x)
{
    // Columns 0 to 14 give 1, 15 to 29 give 0.5, and every later column gives 0.
    if (x < BandWidth)
        return 1.0;
    if (x < 2 * BandWidth)
        return 0.5;
    return 0.0;
}

double DemoStack::muOf(double e, double edge)
{
    // Pre-edge line of 0.45 at 8979 eV, falling 0.0004 per eV; at 8880 eV it is 0.45 + 0.0396 =
    // 0.4896.
    const double pre = 0.45 - 0.0004 * (e - 8979.0);
    // atan / Pi lies between -0.5 and 0.5, so the step rises from 0 to 1 and reaches 0.5 exactly
    // at the edge, with a width of 1.5 eV.
    const double step = 0.5 + std::atan((e - edge) / 1.5) / Pi;
    const double u = (e - edge - 8.0) / 3.0;
    // A peak of height 0.35 centred 8 eV above the edge with a 3 eV half width; multiplying it by
    // the step keeps it out of the pre-edge. At edge + 8 eV, u is 0 and mu is pre + 1.35 x step.
    const double whiteLine = 0.35 / (1.0 + u * u);
    return pre + step * (1.0 + whiteLine);
}

double DemoStack::beamCounts(int x, int y, double e)
{
    // Beam centre at (22, 17); the profile falls from 1.0 there to 0.75 far away.
    const double dx = x - 22.0;
    const double dy = y - 17.0;
    const double profile = 0.75 + 0.25 * std::exp(-(dx * dx + dy * dy) / 300.0);
    // At the centre and 8979 eV this gives 20000 counts; even with the dark signal added it stays
    // far below 65535, so toCounts never clips.
    return 20000.0 * profile * (1.0 - 0.0002 * (e - 8979.0));
}

QString DemoStack::imageName(const QString &stack, double e)
{
    // The dot becomes "_" so the name matches the energy pattern, which has "_" between its digit
    // groups.
    return QStringLiteral("%1_%2.tif").arg(stack, QString::number(e, 'f', 4).replace(QLatin1Char('.'), QLatin1Char('_')));
}

QString DemoStack::energyPattern()
{
    return QStringLiteral("\\d\\d\\d\\d_\\d\\d\\d\\d");
}

bool DemoStack::write(const QString &folder, QString *error)
{
    QDir dir(folder);
    // The absolute path is what the batch's ":let" line receives and what the checks below are run
    // on.
    const QString abs = dir.absolutePath();
    // The batch quotes the folder and the energy pattern searches the whole
    // path: a folder that either would misread is refused up front.
    if (abs.contains(QLatin1Char('"')))
        return fail(error, QStringLiteral("The folder name may not contain a double quote: %1").arg(abs));
    // The same expression the batch sets, so a folder like /data/scan_1234_5678 would be refused.
    if (QRegularExpression(energyPattern()).match(abs).hasMatch())
        return fail(error, QStringLiteral("The folder name may not contain four digits, \"_\" and four digits "
                                          "(it would be read as an energy): %1").arg(abs));
    for (const char *sub : {"I1", "I0", "maps"}) {
        // mkpath also creates folder itself when it is missing, and it succeeds when a path
        // already exists.
        if (!dir.mkpath(QLatin1String(sub)))
            return fail(error, QStringLiteral("Can't create %1/%2").arg(abs, QLatin1String(sub)));
    }

    TiffWriter writer;
    // Row-major buffers allocated once and wholly overwritten for every energy.
    std::vector<quint16> i1(size_t(Width) * Height);
    std::vector<quint16> i0(i1.size());
    for (double e : energies()) {
        // Both phase absorptions depend only on energy, so they are computed once per image.
        const double muA = muOf(e, EdgeA);
        const double muB = muOf(e, EdgeB);
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                const size_t k = size_t(y) * Width + x;
                if (y < ShadedRows) {
                    // Shaded pixels hold exactly DarkCounts in both stacks, which the batch's dark
                    // areas then average.
                    i1[k] = i0[k] = quint16(DarkCounts);
                    continue;
                }
                const double f = fractionA(x);
                const double beam = beamCounts(x, y, e);
                i0[k] = toCounts(beam + DarkCounts);
                // I1 is the beam attenuated by the fraction-weighted mix of the two absorptions,
                // so the log of (I0 - dark) / (I1 - dark) returns f * muA + (1 - f) * muB.
                i1[k] = toCounts(beam * std::exp(-(f * muA + (1.0 - f) * muB)) + DarkCounts);
            }
        }
        const QString n1 = dir.filePath(QStringLiteral("I1/") + imageName(QStringLiteral("I1"), e));
        const QString n0 = dir.filePath(QStringLiteral("I0/") + imageName(QStringLiteral("I0"), e));
        if (!writer.writeTiff16(n1, Width, Height, i1.data()))
            return fail(error, QStringLiteral("Can't write %1").arg(n1));
        if (!writer.writeTiff16(n0, Width, Height, i0.data()))
            return fail(error, QStringLiteral("Can't write %1").arg(n0));
    }

    const std::vector<quint16> dark(size_t(Width) * Height, quint16(DarkCounts));
    if (!writer.writeTiff16(dir.filePath(QStringLiteral("dark.tif")), Width, Height, dark.data()))
        return fail(error, QStringLiteral("Can't write %1").arg(dir.filePath(QStringLiteral("dark.tif"))));

    // The || stops at the first failure, so refB is not attempted when refA fails.
    if (!writeReference(dir.filePath(QStringLiteral("refA_Cu.dat")), QStringLiteral("Phase A: Cu metal"), EdgeA)
        || !writeReference(dir.filePath(QStringLiteral("refB_Cu2O.dat")), QStringLiteral("Phase B: Cu oxide"), EdgeB))
        return fail(error, QStringLiteral("Can't write the reference spectra in %1").arg(abs));

    // The batch is written last; abs has no closing "/", which batchText adds in the ":let" line.
    if (!writeText(dir.filePath(QStringLiteral("demo.bat")), batchText(abs)))
        return fail(error, QStringLiteral("Can't write %1").arg(dir.filePath(QStringLiteral("demo.bat"))));
    return true;
}

QString DemoStack::batchText(const QString &absFolder)
{
    const QString pattern = energyPattern();
    QString t;
    QTextStream s(&t);
    // ":let" comes before every "$demo$" line. With the shown constants the dark region covers
    // rows 0 to 2 and the analysis region rows 4 to 33. The TIFF scale is set to 0 to 1 before
    // phase A and carried over unchanged to phase B, then reset to EdgeShiftMin to EdgeShiftMax
    // before the edge map.
    s << "# Lumetra demo: Cu K-edge image stack with two phases.\n"
         "# Phase A (edge " << EdgeA << " eV) fills columns 0-" << BandWidth - 1
      << ", a half-and-half mixture columns " << BandWidth << "-" << 2 * BandWidth - 1
      << ", phase B (edge " << EdgeB << " eV) columns " << 2 * BandWidth << "-" << Width - 1 << ".\n"
         "# Rows 0-" << ShadedRows - 1 << " are shaded: they hold only the dark signal.\n"
         "# Run it with:  lumetra -b demo.bat -x   (results in maps/)\n"
         ":let demo \"" << absFolder << "/\"\n"
         "\n"
         "# Energies from the file names: I1_8979_5000.tif is 8979.5 eV.\n"
         "eng_by_name_i1\n"
         "eng_by_name_i0\n"
         "set_i1_energy_pattern " << pattern << "\n"
         "set_i0_energy_pattern " << pattern << "\n"
         "eng_by_name_factor_i1 1\n"
         "eng_by_name_factor_i0 1\n"
         "skip_i1 1\n"
         "skip_i0 1\n"
         "cut_f_i1 0\n"
         "cut_l_i1 0\n"
         "cut_f_i0 0\n"
         "cut_l_i0 0\n"
         "Use_I0 1\n"
         "set_fluo_type 0\n"
         "load_I0_files_of_pattern NEW \"$demo$I0/\" *.tif\n"
         "load_I1_files_of_pattern NEW \"$demo$I1/\" *.tif\n"
         "\n"
         "# Dark signal: the mean of the shaded rows is taken off every image.\n"
         "# (dark.tif holds the same signal for the window's dark-image button.)\n"
         "select_region 0 0 " << Width - 1 << " " << ShadedRows - 2 << "\n"
         "set_i1_dark_area\n"
         "select_region 0 0 " << Width - 1 << " " << ShadedRows - 2 << "\n"
         "set_i0_dark_area\n"
         "\n"
         "# Spectra of 3 x 3 pixel bins. Cu K is named, but the edge is searched over\n"
         "# the whole spectrum, as the reference panels do for the references.\n"
         "Suggest_Elm 0\n"
         "Suggesting_Elm Cu\n"
         "Suggesting_Edge 0\n"
         "set_view_w 1\n"
         "set_view_h 1\n"
         "set_analyze_w 1\n"
         "set_analyze_h 1\n"
         "select_region 0 " << ShadedRows << " " << Width - 1 << " " << Height - 1 << "\n"
         "\n"
         "# 2D analysis: edge position (mid point) and LCF with the two references.\n"
         "analyzer_select_main_mode_2da\n"
         "analyzer_sub_mode 0 1 1 0 0 0\n"
         "analyzer_dEdge_select_mode_midp\n"
         "analyzer_dEdge_mid_point_ratio 0.5\n"
         "analyzer_set_LCF_std 0 1 0 \"$demo$refA_Cu.dat\" VIC\n"
         "analyzer_set_LCF_std 1 1 0 \"$demo$refB_Cu2O.dat\" VIC\n"
         "analyzer_set_MLCF 0\n"
         "analyzer_set_LCF_as_old 0\n"
         "analyzer_set_LCF_range 8950 9030\n"
         "analyzer_exec_2da demo\n"
         "\n"
         "# Maps: PNG picture, text (x y value) and 16-bit TIFF of each.\n"
         "select_disp_image_analyzed\n"
         "analyzer_select_image_type 0\n"
         "saveDataCfg_text_as_ssv\n"
         "saveDataCfg_text_as_xyz\n"
         "saveDataCfg_tiff_fix_scale 1\n"
         "saveDataCfg_tiff_as_analyzed 0\n"
         "# Fraction of phase A (reference 0): maps/phaseA.png, phaseA-0.dat, phaseA-0.tif\n"
         "analyzer_select_image 0\n"
         "save_image \"$demo$maps/phaseA.png\"\n"
         "saveDataCfg_save_as_text\n"
         "save_data \"$demo$maps/phaseA.dat\"\n"
         "saveDataCfg_save_as_tiff\n"
         "saveDataCfg_tiff_scale_min 0\n"
         "saveDataCfg_tiff_scale_max 1\n"
         "save_data \"$demo$maps/phaseA.tif\"\n"
         "# Fraction of phase B (reference 1): maps/phaseB.png, phaseB-1.dat, phaseB-1.tif\n"
         "analyzer_select_image 1\n"
         "save_image \"$demo$maps/phaseB.png\"\n"
         "saveDataCfg_save_as_text\n"
         "save_data \"$demo$maps/phaseB.dat\"\n"
         "saveDataCfg_save_as_tiff\n"
         "save_data \"$demo$maps/phaseB.tif\"\n"
         "# Edge position (eV from the Cu K energy of the edge table): maps/edge.png,\n"
         "# edge-0.dat, edge-0.tif (TIFF scale " << EdgeShiftMin << " to " << EdgeShiftMax << " eV)\n"
         "analyzer_select_image 4\n"
         "save_image \"$demo$maps/edge.png\"\n"
         "saveDataCfg_save_as_text\n"
         "save_data \"$demo$maps/edge.dat\"\n"
         "saveDataCfg_save_as_tiff\n"
         "saveDataCfg_tiff_scale_min " << EdgeShiftMin << "\n"
         "saveDataCfg_tiff_scale_max " << EdgeShiftMax << "\n"
         "save_data \"$demo$maps/edge.tif\"\n";
    // Flushing moves whatever the stream still buffers into t before it is returned.
    s.flush();
    return t;
}
