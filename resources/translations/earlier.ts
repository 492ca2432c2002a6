<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Analyzer</name>
    <message>
        <source>Seek Min. Params: Comp. Range</source>
        <translation>最小値探索条件: 比較範囲</translation>
    </message>
    <message>
        <source>dEdge at Cursor</source>
        <translation>カーソル位置のエッジシフト</translation>
    </message>
    <message>
        <source>Target Element Names</source>
        <translation>対象元素名</translation>
    </message>
</context>
</TS>
