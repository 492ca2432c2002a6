<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>EngOfFilesSetup</name>
    <message>
        <source>Frame</source>
        <translation>フレーム</translation>
    </message>
    <message>
        <source>Energy Cal. from File Name</source>
        <translation>ファイル名からエネルギー計算</translation>
    </message>
    <message>
        <source>Pattern</source>
        <translation>パターン</translation>
    </message>
    <message>
        <source>Factor</source>
        <translation>係数</translation>
    </message>
    <message>
        <source>{Reg. Exp]</source>
        <translation>{正規表現]</translation>
    </message>
    <message>
        <source>Energy Cal. from File No.</source>
        <translation>ファイル番号からエネルギー計算</translation>
    </message>
    <message>
        <source>Sel. Unit</source>
        <translation>単位選択</translation>
    </message>
    <message>
        <source>eV</source>
        <translation>eV</translation>
    </message>
    <message>
        <source>keV</source>
        <translation>keV</translation>
    </message>
    <message>
        <source>deg</source>
        <translation>deg</translation>
    </message>
    <message>
        <source>Even in</source>
        <translation>等間隔</translation>
    </message>
    <message>
        <source>Energy</source>
        <translation>エネルギー</translation>
    </message>
    <message>
        <source>Angle</source>
        <translation>角度</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Delta</source>
        <translation>刻み</translation>
    </message>
    <message>
        <source>End</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Num</source>
        <translation>点数</translation>
    </message>
    <message>
        <source>Energy Cal. from Ref. File</source>
        <translation>参照ファイルからエネルギー計算</translation>
    </message>
    <message>
        <source>Correspond from End</source>
        <translation>末尾から対応</translation>
    </message>
    <message>
        <source>Sel.</source>
        <translation>選択</translation>
    </message>
</context>
<context>
    <name>SelectDataFiles</name>
    <message>
        <source>SelectDataFiles</source>
        <translation>データファイル選択</translation>
    </message>
    <message>
        <source>Data Select</source>
        <translation>データ選択</translation>
    </message>
    <message>
        <source>New</source>
        <translation>新規</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;The exporsure eime is used when the time is not recorded in image file.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;画像ファイルに露光時間が記録されていないときに使われます。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Exp.</source>
        <translation>露光</translation>
    </message>
    <message>
        <source>[ms]</source>
        <translation>[ms]</translation>
    </message>
    <message>
        <source>Cut F.</source>
        <translation>先頭除外</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>間引き</translation>
    </message>
    <message>
        <source>Cut L.</source>
        <translation>末尾除外</translation>
    </message>
    <message>
        <source>X ax.</source>
        <translation>X軸</translation>
    </message>
    <message>
        <source>Setup</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Add. Setup</source>
        <translation>追加設定</translation>
    </message>
</context>
<context>
    <name>SelectDataFilesAdditionalSetup</name>
    <message>
        <source>Select Data Files Additional Setup</source>
        <translation>データファイル選択の追加設定</translation>
    </message>
    <message>
        <source>Show Latest Image on Load</source>
        <translation>読み込み中は最新の画像を表示</translation>
    </message>
    <message>
        <source>Ignore  'Live' file</source>
        <translation>'Live' ファイルを無視</translation>
    </message>
    <message>
        <source>Set Dark Area</source>
        <translation>ダーク領域を設定</translation>
    </message>
    <message>
        <source>Up Date</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>CLR</source>
        <translation>消去</translation>
    </message>
    <message>
        <source>Dark Area:</source>
        <translation>ダーク領域:</translation>
    </message>
    <message>
        <source>(-,-)-(-,-)</source>
        <translation>(-,-)-(-,-)</translation>
    </message>
    <message>
        <source>Select Err. Ps. Def.</source>
        <translation>エラー点定義を選択</translation>
    </message>
    <message>
        <source>Use Err Points Mask</source>
        <translation>エラー点マスクを使用</translation>
    </message>
</context>
<context>
    <name>TiffData</name>
    <message>
        <source>no such file</source>
        <translation>ファイルがありません</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>通常のファイルではありません</translation>
    </message>
    <message>
        <source>cannot be opened</source>
        <translation>開けません</translation>
    </message>
    <message>
        <source>too short for an image</source>
        <translation>画像としては短すぎます</translation>
    </message>
    <message>
        <source>image larger than its file can hold</source>
        <translation>ファイルの大きさに収まらない画像です</translation>
    </message>
    <message>
        <source>not enough memory</source>
        <translation>メモリが足りません</translation>
    </message>
    <message>
        <source>the image needs</source>
        <translation>画像に</translation>
    </message>
    <message>
        <source>not a TIFF, IMG or ZBRQ image</source>
        <translation>TIFF、IMG、ZBRQ のいずれの画像でもありません</translation>
    </message>
    <message>
        <source>unsupported TIFF layout (%1)</source>
        <translation>未対応の TIFF 形式 (%1)</translation>
    </message>
    <message>
        <source>unreadable TIFF image</source>
        <translation>読み取れない TIFF 画像</translation>
    </message>
    <message>
        <source>unreadable IMG image</source>
        <translation>読み取れない IMG 画像</translation>
    </message>
    <message>
        <source>unreadable ZBRQ image</source>
        <translation>読み取れない ZBRQ 画像</translation>
    </message>
</context>
<context>
    <name>EOFSetup</name>
    <message>
        <source>%1 not read: %2</source>
        <translation>%1 は読み込みません: %2</translation>
    </message>
    <message>
        <source>%1 not read: it holds no data line</source>
        <translation>%1 は読み込みません: データ行がひとつもありません</translation>
    </message>
    <message>
        <source>%1: %2 of its %3 data lines give their images no energy (the first: line %4)</source>
        <translation>%1: データ行 %3 行のうち %2 行は画像にエネルギーを与えません (最初は %4 行目)</translation>
    </message>
</context>
<context>
    <name>ErrPoints</name>
    <message>
        <source>%1 not read: %2</source>
        <translation>%1 は読み込みません: %2</translation>
    </message>
</context>
</TS>
