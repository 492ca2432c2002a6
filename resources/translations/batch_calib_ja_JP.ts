<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>BatchCtrl</name>
    <message>
        <source>BatchCtrl</source>
        <translation>バッチ制御</translation>
    </message>
    <message>
        <source>Batch Cmds</source>
        <translation>バッチコマンド</translation>
    </message>
    <message>
        <source>Progress Log</source>
        <translation>進行ログ</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>読込</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <source>Clear Log</source>
        <translation>ログクリア</translation>
    </message>
    <message>
        <source>Exec.</source>
        <translation>実行</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Can't write %1</source>
        <translation>%1 に書き込めません</translation>
    </message>
    <message>
        <source>Can't write %1: %2</source>
        <translation>%1 に書き込めません: %2</translation>
    </message>
    <message>
        <source>%1 not loaded: a line longer than %2 characters</source>
        <translation>%1 は読み込みません: %2 文字を超える行があります</translation>
    </message>
    <message>
        <source>%1 not loaded: more than %2 lines</source>
        <translation>%1 は読み込みません: %2 行を超えています</translation>
    </message>
    <message>
        <source>%1 not loaded: line %2 holds %3, which would split it in two</source>
        <translation>%1 は読み込みません: %2 行目に行を二つに分ける %3 があります</translation>
    </message>
    <message>
        <source>%1 not loaded: %2</source>
        <translation>%1 は読み込みません: %2</translation>
    </message>
</context>
<context>
    <name>CalibCtrl</name>
    <message>
        <source>Calibration</source>
        <translation>エネルギー較正</translation>
    </message>
    <message>
        <source>Exec Calib.</source>
        <translation>較正実行</translation>
    </message>
    <message>
        <source>0</source>
        <translation>0</translation>
    </message>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>Clear Map</source>
        <translation>マップクリア</translation>
    </message>
    <message>
        <source>Calib. Conditions</source>
        <translation>較正条件</translation>
    </message>
    <message>
        <source>dMidx</source>
        <translation>dMidx</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Calibrate by checking the difference of dMidx, which is a point defined as a cross point of a spectrum and mean value of pre- and post-edge lines.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;スペクトルと吸収端前後のラインの平均値との交点として定義される dMidx の差で較正します。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>inner P.</source>
        <translation>内積</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Calibrate by checking normalized inner products of the spectrum at the point and the standard spectrum. &lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;その点のスペクトルと標準スペクトルの規格化内積で較正します。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Initial E-range</source>
        <translation>初期E範囲</translation>
    </message>
    <message>
        <source>E-step</source>
        <translation>Eステップ</translation>
    </message>
    <message>
        <source>Min. E-step</source>
        <translation>最小Eステップ</translation>
    </message>
    <message>
        <source>[eV]</source>
        <translation>[eV]</translation>
    </message>
    <message>
        <source>Std. :</source>
        <translation>標準 :</translation>
    </message>
    <message>
        <source>Simple</source>
        <translation>直線</translation>
    </message>
    <message>
        <source>Victreen</source>
        <translation>Victreen</translation>
    </message>
    <message>
        <source>Target :</source>
        <translation>対象 :</translation>
    </message>
    <message>
        <source>Statistic &amp; Properties</source>
        <translation>統計と属性</translation>
    </message>
    <message>
        <source>Delta Energy DMin.</source>
        <translation>エネルギー差 最小</translation>
    </message>
    <message>
        <source>Max.</source>
        <translation>最大</translation>
    </message>
    <message>
        <source>Avr.</source>
        <translation>平均</translation>
    </message>
    <message>
        <source>sigma</source>
        <translation>σ</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>幅</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>高さ</translation>
    </message>
    <message>
        <source>X Offset</source>
        <translation>Xオフセット</translation>
    </message>
    <message>
        <source>Y Offset</source>
        <translation>Yオフセット</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Load</source>
        <translation>読込</translation>
    </message>
    <message>
        <source>Chk. Size</source>
        <translation>サイズ確認</translation>
    </message>
    <message>
        <source>Select Std.</source>
        <translation>標準選択</translation>
    </message>
</context>
<context>
    <name>EShiftMapFile</name>
    <message>
        <source>cannot be opened (%1)</source>
        <translation>開けません (%1)</translation>
    </message>
    <message>
        <source>not an energy-shift map file</source>
        <translation>エネルギーシフトマップのファイルではありません</translation>
    </message>
    <message>
        <source>its header is incomplete or out of range</source>
        <translation>ヘッダーが不完全か範囲外です</translation>
    </message>
    <message>
        <source>too short for its map of %1 x %2 values</source>
        <translation>%1 x %2 の値のマップには短すぎます</translation>
    </message>
    <message>
        <source>the map is %1 x %2, the images %3 x %4 (Chk. Size)</source>
        <translation>マップは %1 x %2、画像は %3 x %4 です (サイズ確認)</translation>
    </message>
    <message>
        <source>the standard's edge energy %1 eV has no Bragg angle at the crystal spacing %2 Å</source>
        <translation>標準の吸収端エネルギー %1 eV には結晶面間隔 %2 Å でのブラッグ角がありません</translation>
    </message>
    <message>
        <source>its values cannot be read (%1)</source>
        <translation>値を読めません (%1)</translation>
    </message>
    <message>
        <source>the map needs</source>
        <translation>マップに</translation>
    </message>
    <message>
        <source>%1: %2 of its %3 values are missing (the file ends before them)</source>
        <translation>%1: %3 個の値のうち %2 個がありません (ファイルがその前で終わっています)</translation>
    </message>
    <message>
        <source>%1: %2 of its %3 values are not numbers or give no energy</source>
        <translation>%1: %3 個の値のうち %2 個が数でないか、エネルギーになりません</translation>
    </message>
    <message>
        <source>; their pixels take a shift of 0</source>
        <translation>。それらの画素のシフトは 0 とします</translation>
    </message>
</context>
<context>
    <name>Analyzer2</name>
    <message>
        <source>Analyzer2</source>
        <translation>Analyzer2</translation>
    </message>
    <message>
        <source>Collect Q Info</source>
        <translation>Q情報収集</translation>
    </message>
    <message>
        <source>Dark Check</source>
        <translation>ダークチェック</translation>
    </message>
    <message>
        <source>Th</source>
        <translation>閾値</translation>
    </message>
    <message>
        <source>Histg. Max.</source>
        <translation>ヒストグラム最大</translation>
    </message>
    <message>
        <source>Bins</source>
        <translation>ビン数</translation>
    </message>
    <message>
        <source>Use Err Points Mask</source>
        <translation>エラー点マスクを使う</translation>
    </message>
</context>
</TS>
