<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Analyzer</name>
    <message>
        <source>2D Analysis</source>
        <translation>2D解析</translation>
    </message>
    <message>
        <source>Analyze</source>
        <translation>解析</translation>
    </message>
    <message>
        <source>Disp. on Time</source>
        <translation>逐次表示</translation>
    </message>
    <message>
        <source>Save Cond.</source>
        <translation>保存条件</translation>
    </message>
    <message>
        <source>Exec. Gen dEge Map</source>
        <translation>エッジシフトマップ作成</translation>
    </message>
    <message>
        <source>Show dEge Map</source>
        <translation>エッジシフトマップ表示</translation>
    </message>
    <message>
        <source>    dEdge at Cursor</source>
        <translation>    カーソル位置のエッジシフト</translation>
    </message>
    <message>
        <source>Mid Point</source>
        <translation>中点</translation>
    </message>
    <message>
        <source>Mid Ratio (a)</source>
        <translation>中点比 (a)</translation>
    </message>
    <message>
        <source>Comp. with</source>
        <translation>比較</translation>
    </message>
    <message>
        <source>Comp. Target</source>
        <translation>比較対象</translation>
    </message>
    <message>
        <source>File</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Step at</source>
        <translation>ステップ位置</translation>
    </message>
    <message>
        <source>Seek Min. Params:</source>
        <translation>最小値探索条件:</translation>
    </message>
    <message>
        <source>Comp. Range</source>
        <translation>比較範囲</translation>
    </message>
    <message>
        <source>Init. Step</source>
        <translation>初期ステップ</translation>
    </message>
    <message>
        <source>Min. Step</source>
        <translation>最小ステップ</translation>
    </message>
    <message>
        <source>Exec. LCF / MLCF Analysis</source>
        <translation>LCF / MLCF 解析</translation>
    </message>
    <message>
        <source>Show Zansa Map</source>
        <translation>残差マップ表示</translation>
    </message>
    <message>
        <source>as Old</source>
        <translation>旧方式</translation>
    </message>
    <message>
        <source>Zansa at Cursor</source>
        <translation>カーソル位置の残差</translation>
    </message>
    <message>
        <source>Fitting Range: </source>
        <translation>フィット範囲: </translation>
    </message>
    <message>
        <source>Reference Spectra</source>
        <translation>参照スペクトル</translation>
    </message>
    <message>
        <source>Add Ref</source>
        <translation>参照追加</translation>
    </message>
    <message>
        <source>Show View</source>
        <translation>ビュー表示</translation>
    </message>
    <message>
        <source>Image Type:</source>
        <translation>画像の種類:</translation>
    </message>
    <message>
        <source>Ratio</source>
        <translation>比率</translation>
    </message>
    <message>
        <source>Max.</source>
        <translation>最大</translation>
    </message>
    <message>
        <source>Min.</source>
        <translation>最小</translation>
    </message>
    <message>
        <source>Fixed Scale</source>
        <translation>固定スケール</translation>
    </message>
    <message>
        <source>Upper Limit V.</source>
        <translation>上限値</translation>
    </message>
    <message>
        <source>Element Analysis</source>
        <translation>元素解析</translation>
    </message>
    <message>
        <source>    Target Element Names</source>
        <translation>    対象元素名</translation>
    </message>
    <message>
        <source>Sort by A. No.</source>
        <translation>原子番号順</translation>
    </message>
    <message>
        <source>Set STD</source>
        <translation>標準設定</translation>
    </message>
    <message>
        <source>Correlation</source>
        <translation>相関</translation>
    </message>
    <message>
        <source>Cor. Th.</source>
        <translation>相関閾値</translation>
    </message>
    <message>
        <source>Show Res. Elems A.</source>
        <translation>元素解析結果表示</translation>
    </message>
    <message>
        <source>ReCalc Cor.</source>
        <translation>相関再計算</translation>
    </message>
    <message>
        <source>Show Map of</source>
        <translation>表示マップ</translation>
    </message>
    <message>
        <source>dMut of The Elem.</source>
        <translation>元素のdMut</translation>
    </message>
    <message>
        <source>N. dMut of The Elem.</source>
        <translation>元素の規格化dMut</translation>
    </message>
    <message>
        <source>Residual Absorption Analysis</source>
        <translation>残留吸収解析</translation>
    </message>
    <message>
        <source>Show dmut</source>
        <translation>dmut表示</translation>
    </message>
    <message>
        <source>Show the Rest</source>
        <translation>残り表示</translation>
    </message>
    <message>
        <source>Show Ratio</source>
        <translation>比率表示</translation>
    </message>
    <message>
        <source>Feature Val. Analysis</source>
        <translation>特徴量解析</translation>
    </message>
    <message>
        <source>Show FV Map</source>
        <translation>特徴量マップ表示</translation>
    </message>
    <message>
        <source>Sum Up</source>
        <translation>積算</translation>
    </message>
    <message>
        <source>Process Maps</source>
        <translation>マップ処理</translation>
    </message>
    <message>
        <source>Sub.</source>
        <translation>減算</translation>
    </message>
    <message>
        <source>Div.</source>
        <translation>除算</translation>
    </message>
    <message>
        <source>Mask</source>
        <translation>マスク</translation>
    </message>
    <message>
        <source>Process</source>
        <translation>処理</translation>
    </message>
    <message>
        <source>Select Map 1</source>
        <translation>マップ1選択</translation>
    </message>
    <message>
        <source>Select Map 2</source>
        <translation>マップ2選択</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>取り込み</translation>
    </message>
    <message>
        <source>Processed</source>
        <translation>処理結果</translation>
    </message>
    <message>
        <source>Show Analyzer2</source>
        <translation>Analyzer2表示</translation>
    </message>
    <message>
        <source>Target elements %1: taken when the next 2D analysis starts; the running one keeps its elements and maps</source>
        <translation>対象元素 %1: 次の 2D 解析の開始時に反映します。実行中の解析は元の元素とマップのままです</translation>
    </message>
    <message>
        <source>Target elements %1: the element maps of the last 2D analysis are cleared</source>
        <translation>対象元素 %1: 前回の 2D 解析の元素マップを消去しました</translation>
    </message>
    <message>
        <source>no analysis is ticked in the analyzer panel</source>
        <translation>解析パネルでどの解析もチェックされていません</translation>
    </message>
    <message>
        <source>2D Analysis is not chosen in the analyzer panel</source>
        <translation>解析パネルで 2D解析 が選ばれていません</translation>
    </message>
    <message>
        <source>Ref%1</source>
        <translation>参照%1</translation>
    </message>
    <message>
        <source>%1: no file</source>
        <translation>%1: ファイルなし</translation>
    </message>
    <message>
        <source>%1: file not read</source>
        <translation>%1: ファイルを読み込めません</translation>
    </message>
    <message>
        <source>%1: not ticked</source>
        <translation>%1: 未チェック</translation>
    </message>
</context>
<context>
    <name>ElemCtrl</name>
    <message>
        <source>Target</source>
        <translation>対象</translation>
    </message>
    <message>
        <source>Std. Ratio</source>
        <translation>標準比</translation>
    </message>
    <message>
        <source>Use</source>
        <translation>使用</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>表示</translation>
    </message>
    <message>
        <source>No Neg</source>
        <translation>負値なし</translation>
    </message>
</context>
<context>
    <name>AElemsConds</name>
    <message>
        <source>Analyze Elems Conditions</source>
        <translation>元素解析条件</translation>
    </message>
    <message>
        <source>BG Values : </source>
        <translation>BG値 : </translation>
    </message>
</context>
<context>
    <name>FVView</name>
    <message>
        <source>Show FV</source>
        <translation>特徴量表示</translation>
    </message>
    <message>
        <source>Kernel:</source>
        <translation>カーネル:</translation>
    </message>
    <message>
        <source>Border Val.</source>
        <translation>境界値</translation>
    </message>
    <message>
        <source>Color Range</source>
        <translation>色範囲</translation>
    </message>
    <message>
        <source>ReDraw</source>
        <translation>再描画</translation>
    </message>
</context>
<context>
    <name>SumUpCtrl</name>
    <message>
        <source>Sum Up Control</source>
        <translation>積算設定</translation>
    </message>
    <message>
        <source>Sum Up Img No. From:</source>
        <translation>積算画像番号 始:</translation>
    </message>
    <message>
        <source>To:</source>
        <translation>終:</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>削除</translation>
    </message>
</context>
<context>
    <name>TwoDASaveConds</name>
    <message>
        <source>Auto Save After Analysis</source>
        <translation>解析後に自動保存</translation>
    </message>
    <message>
        <source>Base Folder</source>
        <translation>保存先フォルダ</translation>
    </message>
    <message>
        <source>Sel</source>
        <translation>選択</translation>
    </message>
    <message>
        <source>Base Name</source>
        <translation>ベース名</translation>
    </message>
    <message>
        <source>Add. Tag</source>
        <translation>追加タグ</translation>
    </message>
</context>
</TS>
