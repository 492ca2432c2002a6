<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>MemoryBudget</name>
    <message>
        <source>not enough memory (%1 %2 MB, %3 MB left)</source>
        <translation>メモリが足りません (%1 %2 MB 必要、残り %3 MB)</translation>
    </message>
    <message>
        <source>not enough memory (%1 %2 MB, %3 MB left; %4 MB more are held by file data not yet written to disk, free once it is written: a retry in a moment may succeed)</source>
        <translation>メモリが足りません (%1 %2 MB 必要、残り %3 MB。ほかに %4 MB がまだディスクに書き込まれていないファイルのデータに使われており、書き込まれれば空きます: 少し待ってやり直せば読み込めることがあります)</translation>
    </message>
</context>
<context>
    <name>TextFile</name>
    <message>
        <source>not a regular file</source>
        <translation>通常のファイルではありません</translation>
    </message>
    <message>
        <source>larger than %1 bytes</source>
        <translation>%1 バイトを超えています</translation>
    </message>
    <message>
        <source>more than %1 lines</source>
        <translation>%1 行を超えています</translation>
    </message>
    <message>
        <source>a line longer than %1 bytes</source>
        <translation>%1 バイトを超える行があります</translation>
    </message>
</context>
</TS>
