<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Body</name>
    <message>
        <source>Lumetra</source>
        <translation>Lumetra</translation>
    </message>
    <message>
        <source>Save Img/Data</source>
        <translation>画像/データ保存</translation>
    </message>
    <message>
        <source>Save Proc. Data</source>
        <translation>処理データ保存</translation>
    </message>
    <message>
        <source>DeGlitch</source>
        <translation>グリッチ除去</translation>
    </message>
    <message>
        <source>Extra</source>
        <translation>その他</translation>
    </message>
    <message>
        <source>Use</source>
        <translation>使用</translation>
    </message>
    <message>
        <source>Fluo. Type</source>
        <translation>蛍光</translation>
    </message>
    <message>
        <source>Dark Data</source>
        <translation>ダーク</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <source>Exp.</source>
        <translation>露光</translation>
    </message>
    <message>
        <source>Total I0 of I1</source>
        <translation>I1 の全 I0</translation>
    </message>
    <message>
        <source>Total I0 of I0</source>
        <translation>I0 の全 I0</translation>
    </message>
    <message>
        <source>BG Data</source>
        <translation>BG データ</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>表示</translation>
    </message>
    <message>
        <source>Suggest Elm.</source>
        <translation>元素指定</translation>
    </message>
    <message>
        <source>Img. Select :</source>
        <translation>画像選択 :</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>データ</translation>
    </message>
    <message>
        <source>Eng. Shift</source>
        <translation>E シフト</translation>
    </message>
    <message>
        <source>Res. Analysis</source>
        <translation>解析結果</translation>
    </message>
    <message>
        <source>Show Stats</source>
        <translation>統計表示</translation>
    </message>
    <message>
        <source>Show Spectrum</source>
        <translation>スペクトル表示</translation>
    </message>
    <message>
        <source>Show Img. Proc.</source>
        <translation>画像処理表示</translation>
    </message>
    <message>
        <source>Show Cali. Ctrl.</source>
        <translation>校正表示</translation>
    </message>
    <message>
        <source>Show Analyzer</source>
        <translation>解析表示</translation>
    </message>
    <message>
        <source>Show Analyser2</source>
        <translation>解析2表示</translation>
    </message>
    <message>
        <source>Sum R.</source>
        <translation>積算範囲</translation>
    </message>
    <message>
        <source>A. Step</source>
        <translation>解析ステップ</translation>
    </message>
    <message>
        <source>Img. No.</source>
        <translation>画像番号</translation>
    </message>
    <message>
        <source>Zoom in</source>
        <translation>拡大</translation>
    </message>
    <message>
        <source>Reset Scale</source>
        <translation>スケール初期化</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>最大</translation>
    </message>
    <message>
        <source>Val:</source>
        <translation>値:</translation>
    </message>
    <message>
        <source>Mem.</source>
        <translation>記憶</translation>
    </message>
    <message>
        <source>Go</source>
        <translation>移動</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Dark : </source>
        <translation>ダーク : </translation>
    </message>
    <message>
        <source>   dE from Std.: </source>
        <translation>   標準からの dE: </translation>
    </message>
    <message>
        <source>    from Tbl.: </source>
        <translation>    テーブルから: </translation>
    </message>
    <message>
        <source>Q.S. Fitted</source>
        <translation>二次曲面</translation>
    </message>
    <message>
        <source>Selected Area</source>
        <translation>選択領域</translation>
    </message>
    <message>
        <source>Full</source>
        <translation>全体</translation>
    </message>
    <message>
        <source>Batch Ctrl.</source>
        <translation>バッチ</translation>
    </message>
    <message>
        <source>Chk Vals</source>
        <translation>値確認</translation>
    </message>
    <message>
        <source>Save Image</source>
        <translation>画像保存</translation>
    </message>
    <message>
        <source>Save Data</source>
        <translation>データ保存</translation>
    </message>
    <message>
        <source>Cfg.</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Save Flat Dark</source>
        <translation>フラット/ダーク保存</translation>
    </message>
    <message>
        <source>Save Each Spectrum</source>
        <translation>各スペクトル保存</translation>
    </message>
    <message>
        <source>Normalized XAFS</source>
        <translation>規格化 XAFS</translation>
    </message>
    <message>
        <source>Raw XAFS</source>
        <translation>生 XAFS</translation>
    </message>
    <message>
        <source>Raw</source>
        <translation>生データ</translation>
    </message>
    <message>
        <source>de Glitch</source>
        <translation>グリッチ除去</translation>
    </message>
    <message>
        <source>Exec F.A.</source>
        <translation>フーリエ解析</translation>
    </message>
    <message>
        <source>Set All</source>
        <translation>全体設定</translation>
    </message>
    <message>
        <source>Spectrum at the position</source>
        <translation>指定位置のスペクトル</translation>
    </message>
    <message>
        <source>I1 Data</source>
        <translation>I1 データ</translation>
    </message>
    <message>
        <source>I0 Data</source>
        <translation>I0 データ</translation>
    </message>
    <message>
        <source>BG File</source>
        <translation>BG ファイル</translation>
    </message>
    <message>
        <source>BG Specturm</source>
        <translation>BG スペクトル</translation>
    </message>
    <message>
        <source>2D analysis not started: a calibration is running</source>
        <translation>2D 解析を開始しません: 校正の実行中です</translation>
    </message>
    <message>
        <source>its maps need</source>
        <translation>マップに</translation>
    </message>
    <message>
        <source>its maps and its copy of the energy-shift map need</source>
        <translation>マップとエネルギーシフトマップの写しに</translation>
    </message>
    <message>
        <source>a 2D analysis command, which starts no new one</source>
        <translation>2D 解析のコマンド (新たな 2D 解析は開始しません)</translation>
    </message>
    <message>
        <source>2D analysis: no memory for the summed-area tables (%1 MB): the bins are summed without them, with the same results</source>
        <translation>2D 解析: 累積和テーブル (%1 MB) のメモリがありません。テーブルなしでビンを合計します (結果は同じです)</translation>
    </message>
    <message>
        <source>2D analysis: no block of the area lies on the image; the maps hold no value</source>
        <translation>2D 解析: 領域のどのブロックも画像上にありません。マップに値はありません</translation>
    </message>
    <message>
        <source>2D analysis: LCF / MLCF has no reference in use (%1); its reference maps will hold no values</source>
        <translation>2D 解析: LCF / MLCF で使用中の参照がありません (%1)。参照のマップには値が入りません</translation>
    </message>
    <message>
        <source>Calibration not started: a 2D analysis is running</source>
        <translation>校正を開始しません: 2D 解析の実行中です</translation>
    </message>
    <message>
        <source>%1 not saved: the display shows no picture</source>
        <translation>%1 は保存しません: 表示中の画像がありません</translation>
    </message>
    <message>
        <source>%1 not saved: the selected map holds no values</source>
        <translation>%1 は保存しません: 選択中のマップに値がありません</translation>
    </message>
    <message>
        <source>%1 not saved: no spectrum at the position</source>
        <translation>%1 は保存しません: この位置のスペクトルがありません</translation>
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
        <source>%1 load: %2 of %3 files refused; the first, %4: %5</source>
        <translation>%1 の読み込み: %3 ファイル中 %2 ファイルを読み込めません。最初のファイル %4: %5</translation>
    </message>
    <message>
        <source>%1 load stopped at %2: %3; %4 images loaded, %5 files not read</source>
        <translation>%1 の読み込みを %2 で止めました: %3。%4 枚を読み込み、%5 ファイルは読んでいません</translation>
    </message>
    <message>
        <source>Auto-save: %1 of %2 pictures not written; the first: Can't write %3</source>
        <translation>自動保存: %2 枚中 %1 枚の画像を書き込めません。最初: %3 に書き込めません</translation>
    </message>
    <message>
        <source>Auto-save: %1 of %2 pictures not written; the first: Can't write %3: %4</source>
        <translation>自動保存: %2 枚中 %1 枚の画像を書き込めません。最初: %3 に書き込めません: %4</translation>
    </message>
    <message>
        <source>Auto-save: %1 of %2 pictures could not be made (no memory for them); not written</source>
        <translation>自動保存: %2 枚中 %1 枚の画像を作れませんでした (メモリが足りません)。書き込んでいません</translation>
    </message>
    <message>
        <source>%1 load: no image loaded; the stack of %2 images is kept</source>
        <translation>%1 の読み込み: 画像を読み込めませんでした。それまでの %2 枚の画像はそのまま残します</translation>
    </message>
    <message>
        <source>%1 load: no image loaded</source>
        <translation>%1 の読み込み: 画像を読み込めませんでした</translation>
    </message>
    <message>
        <source>its image is %1 x %2, not %3 x %4 as the stack's</source>
        <translation>画像の大きさ %1 x %2 がそれまでの画像の %3 x %4 と違います</translation>
    </message>
    <message>
        <source>%1 load cut off by %2: %3 of %4 images read</source>
        <translation>%1 の読み込みは %2 で打ち切られました: %4 枚中 %3 枚を読み込み済み</translation>
    </message>
    <message>
        <source>a New stack chosen in the %1 Data panel</source>
        <translation>%1 データパネルでの新規読み込み</translation>
    </message>
    <message>
        <source>Clear in the %1 Data panel</source>
        <translation>%1 データパネルのクリア</translation>
    </message>
    <message>
        <source>2D analysis stopped after %1 of %2 blocks</source>
        <translation>2D 解析を %2 ブロック中 %1 ブロックで停止しました</translation>
    </message>
    <message>
        <source>2D analysis stopped after all %1 blocks; the maps are whole</source>
        <translation>2D 解析を全 %1 ブロックの後で停止しました。マップはすべてそろっています</translation>
    </message>
    <message>
        <source>2D analysis stopped after all %1 blocks: %2; the maps are whole</source>
        <translation>2D 解析を全 %1 ブロックの後で停止しました: %2。マップはすべてそろっています</translation>
    </message>
    <message>
        <source>Analyze clicked in the analyzer panel</source>
        <translation>解析パネルの Analyze</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>2D analysis stopped before its first block</source>
        <translation>2D 解析を最初のブロックの前に停止しました</translation>
    </message>
    <message>
        <source>Auto-save stopped with the 2D analysis: %1 of %2 pictures written</source>
        <translation>自動保存は 2D 解析とともに停止しました: %2 枚中 %1 枚を書き込みました</translation>
    </message>
    <message>
        <source>Stop: the 2D analysis of the line under way waits, as %1, and runs when the load has ended; Analyze in the analyzer panel stops it</source>
        <translation>Stop: 実行中の行の 2D 解析は読み込みの終了を待っており (%1)、終了後に実行されます。解析パネルの Analyze で停止できます</translation>
    </message>
    <message>
        <source>Stop: the calibration of the line under way waits, as %1, and runs when the load has ended; Exec Calib. in the calibration panel stops it</source>
        <translation>Stop: 実行中の行の校正は読み込みの終了を待っており (%1)、終了後に実行されます。校正パネルの Exec Calib. で停止できます</translation>
    </message>
    <message>
        <source>2D analysis not started: no I1 image is loaded</source>
        <translation>2D 解析を開始しません: I1 画像が読み込まれていません</translation>
    </message>
    <message>
        <source>%1: %2 name filters, at most %3 taken; no files loaded</source>
        <translation>%1: 名前フィルタが %2 個あります (最大 %3 個)。ファイルを読み込みません</translation>
    </message>
    <message>
        <source>%1: %2 of %3 matching files not loaded; the first, %4: %5</source>
        <translation>%1: 一致した %3 個のファイルのうち %2 個を読み込みません。最初は %4: %5</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>通常のファイルではありません</translation>
    </message>
    <message>
        <source>a link to no file</source>
        <translation>リンク先のファイルがありません</translation>
    </message>
    <message>
        <source>its name is not UTF-8, so it cannot be opened</source>
        <translation>名前が UTF-8 ではないため開けません</translation>
    </message>
    <message>
        <source>%1: a mode (NEW or ADD) and at least one file are needed; no files loaded</source>
        <translation>%1: モード (NEW または ADD) と 1 つ以上のファイルが必要です。ファイルを読み込みません</translation>
    </message>
    <message>
        <source>Calibration not started: no image</source>
        <translation>校正を開始しません: 画像がありません</translation>
    </message>
    <message>
        <source>Calibration not started: no standard spectrum</source>
        <translation>校正を開始しません: 標準スペクトルがありません</translation>
    </message>
    <message>
        <source>Calibration not started: the area lies wholly off the image</source>
        <translation>校正を開始しません: 領域が画像の外にあります</translation>
    </message>
    <message>
        <source>the energy-shift map needs</source>
        <translation>エネルギーシフトマップに</translation>
    </message>
    <message>
        <source>%1 not saved: no energy-shift map</source>
        <translation>%1 は保存しません: エネルギーシフトマップがありません</translation>
    </message>
    <message>
        <source>%1 not loaded: %2</source>
        <translation>%1 は読み込みません: %2</translation>
    </message>
    <message>
        <source>%1 not saved: no Bragg angle for the standard's edge or a shift at this crystal spacing</source>
        <translation>%1 は保存しません: この結晶面間隔では標準の吸収端またはシフトにブラッグ角がありません</translation>
    </message>
    <message>
        <source>Auto-save: the base folder &quot;%1&quot; can't be made or entered; no picture written</source>
        <translation>自動保存: ベースフォルダ &quot;%1&quot; を作成または使用できません。画像を書き込みません</translation>
    </message>
    <message>
        <source>Auto-save: the base folder &quot;%1&quot; can't be made or entered: %2; no picture written</source>
        <translation>自動保存: ベースフォルダ &quot;%1&quot; を作成または使用できません: %2。画像を書き込みません</translation>
    </message>
    <message>
        <source>Auto-save: the maps hold no value; no picture written</source>
        <translation>自動保存: マップに値がありません。画像を書き込みません</translation>
    </message>
    <message>
        <source>Dark image %1 not used: its exposure time %2 ms is refused: %3</source>
        <translation>ダーク画像 %1 は使用しません: 露光時間 %2 ms は受け付けません: %3</translation>
    </message>
    <message>
        <source>not a positive number</source>
        <translation>正の数ではありません</translation>
    </message>
    <message>
        <source>it scales the dark image beyond the range of numbers</source>
        <translation>ダーク画像の換算が数値の範囲を超えます</translation>
    </message>
    <message>
        <source>Dark exposure time %1 refused: %2; %3 ms kept</source>
        <translation>ダーク露光時間 %1 は受け付けません: %2。%3 ms のままです</translation>
    </message>
    <message>
        <source>Dark exposure time %1 refused: %2; dark image %3 not used</source>
        <translation>ダーク露光時間 %1 は受け付けません: %2。ダーク画像 %3 は使用しません</translation>
    </message>
    <message>
        <source>I1 images %1 x %2 and I0 images %3 x %4 differ in size (Use I0 is on)</source>
        <translation>I1 画像 %1 x %2 と I0 画像 %3 x %4 の大きさが違います (Use I0 がオンです)</translation>
    </message>
    <message>
        <source>%1: no spectrum is read until they match or Use I0 is off</source>
        <translation>%1: 大きさが揃うか Use I0 をオフにするまで、スペクトルは読みません</translation>
    </message>
    <message>
        <source>the energies of the %1 stack do not rise: image %2 (%3) has no energy</source>
        <translation>%1 スタックのエネルギーが昇順ではありません: 画像 %2 (%3) にエネルギーがありません</translation>
    </message>
    <message>
        <source>the energies of the %1 stack do not rise: image %2 (%3) at %4 eV does not lie above image %5 at %6 eV</source>
        <translation>%1 スタックのエネルギーが昇順ではありません: 画像 %2 (%3) の %4 eV が画像 %5 の %6 eV より高くありません</translation>
    </message>
    <message>
        <source>%1 stack put in rising energy order (its images came in another order)</source>
        <translation>%1 スタックをエネルギーの昇順に並べ替えました (画像は別の順に届きました)</translation>
    </message>
    <message>
        <source>2D analysis not started: %1</source>
        <translation>2D 解析を開始しません: %1</translation>
    </message>
    <message>
        <source>Calibration not started: %1</source>
        <translation>校正を開始しません: %1</translation>
    </message>
    <message>
        <source>Calibration stopped after %1 of %2 blocks</source>
        <translation>校正を %2 ブロック中 %1 ブロックで中止しました</translation>
    </message>
    <message>
        <source>a second start</source>
        <translation>もう一度開始が指示されました</translation>
    </message>
    <message>
        <source>the energy-shift map was cleared</source>
        <translation>エネルギーシフトマップが消去されました</translation>
    </message>
    <message>
        <source>a map file was read into the energy-shift map</source>
        <translation>エネルギーシフトマップにマップファイルが読み込まれました</translation>
    </message>
    <message>
        <source>%1 not saved: %2</source>
        <translation>%1 は保存しません: %2</translation>
    </message>
    <message>
        <source>Panel: %1</source>
        <translation>パネル: %1</translation>
    </message>
    <message>
        <source>the I1 stack is still loading</source>
        <translation>I1 スタックはまだ読み込み中です</translation>
    </message>
    <message>
        <source>the I0 stack is still loading</source>
        <translation>I0 スタックはまだ読み込み中です</translation>
    </message>
    <message>
        <source>Calibration stopped before its first block</source>
        <translation>校正を最初のブロックの前に中止しました</translation>
    </message>
    <message>
        <source>%1 not saved: the calibration under way is still filling the energy-shift map</source>
        <translation>%1 は保存しません: 実行中の校正がまだエネルギーシフトマップを埋めています</translation>
    </message>
    <message>
        <source>%1 not saved: the 2D analysis under way is still filling the map</source>
        <translation>%1 は保存しません: 実行中の 2D 解析がまだマップを埋めています</translation>
    </message>
    <message>
        <source>%1 not saved: the 2D analysis was stopped after %2 of %3 blocks; the map holds no value for the others</source>
        <translation>%1 は保存しません: 2D 解析は %3 ブロック中 %2 ブロックで停止したため、マップのほかのブロックには値がありません</translation>
    </message>
    <message>
        <source>%1 not saved: the calibration was stopped after %2 of %3 blocks; the energy-shift map holds no shift for the others</source>
        <translation>%1 は保存しません: 校正は %3 ブロック中 %2 ブロックで中止したため、エネルギーシフトマップのほかのブロックにはシフトがありません</translation>
    </message>
    <message>
        <source>Dark check not run: %1</source>
        <translation>ダークチェックを実行しません: %1</translation>
    </message>
    <message>
        <source>Sum-up not made: %1</source>
        <translation>積算マップを作成しません: %1</translation>
    </message>
    <message>
        <source>Total I0 %1: %2 lines, in force for the I1 images loaded next</source>
        <translation>全 I0 %1: %2 行、次に読み込む I1 画像に使います</translation>
    </message>
    <message>
        <source>Total I0 %1: %2 lines for %3 I1 images</source>
        <translation>全 I0 %1: I1 画像 %3 枚に対して %2 行</translation>
    </message>
    <message>
        <source>%1; the images past its end get no I0</source>
        <translation>%1。その末尾より後の画像には I0 がありません</translation>
    </message>
    <message>
        <source>%1; the lines past the last image are not used</source>
        <translation>%1。最後の画像より後の行は使いません</translation>
    </message>
</context>
</TS>
