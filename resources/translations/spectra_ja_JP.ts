<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>XafsView</name>
    <message>
        <source>XAFS</source>
        <translation>XAFS</translation>
    </message>
    <message>
        <source>Normalized</source>
        <translation>規格化</translation>
    </message>
    <message>
        <source>E. Correct</source>
        <translation>E補正</translation>
    </message>
    <message>
        <source>Raw</source>
        <translation>生</translation>
    </message>
    <message>
        <source>FFT</source>
        <translation>FFT</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>S.R.</source>
        <translation>S.R.</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Reset X Axis Scale&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;X軸の範囲を元に戻す&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>To Network</source>
        <translation>ネットワークへ</translation>
    </message>
    <message>
        <source>dMut = %1, Edge %2 [eV] : %3 %4</source>
        <translation>dMut = %1, 吸収端 %2 [eV] : %3 %4</translation>
    </message>
    <message>
        <source>Out of Range midx</source>
        <translation>midx が範囲外</translation>
    </message>
    <message>
        <source>Noizy to decide midx</source>
        <translation>ノイズが多く midx を決められません</translation>
    </message>
</context>
<context>
    <name>XafsFileSelect</name>
    <message>
        <source>XAFS File Select</source>
        <translation>XAFSファイル選択</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>選択</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
</context>
<context>
    <name>XafsSpectrum</name>
    <message>
        <source>%1 not read: two of its points lie at %2 eV</source>
        <translation>%1 は読み込みません: %2 eV に点が二つあります</translation>
    </message>
    <message>
        <source>%1: points put in rising energy order</source>
        <translation>%1: 点をエネルギーの昇順に並べ替えました</translation>
    </message>
    <message>
        <source>%1: data lines left out, as their angles give no energy: %2</source>
        <translation>%1: 角度からエネルギーが求まらないデータ行を除きました: %2</translation>
    </message>
    <message>
        <source>%1 not read: %2</source>
        <translation>%1 は読み込みません: %2</translation>
    </message>
    <message>
        <source>%1: data lines left out, as their I0 or I1 is not a number: %2</source>
        <translation>%1: I0 または I1 が数でないデータ行を除きました: %2</translation>
    </message>
    <message>
        <source>%1 not read: it holds no point</source>
        <translation>%1 は読み込みません: 点がひとつもありません</translation>
    </message>
    <message>
        <source>%1 not read as a total I0: a file of two columns has no I0 column</source>
        <translation>%1 は全 I0 として読み込みません: 2 列のファイルには I0 の列がありません</translation>
    </message>
    <message>
        <source>%1 not read as a total I0: the I0 of its line %2 is not a number</source>
        <translation>%1 は全 I0 として読み込みません: %2 行目の I0 が数ではありません</translation>
    </message>
    <message>
        <source>%1 not read as a total I0: its energies fall, and its line %2, without an energy, cannot be put in rising order</source>
        <translation>%1 は全 I0 として読み込みません: エネルギーが下がる箇所があり、エネルギーのない %2 行目は昇順に並べられません</translation>
    </message>
    <message>
        <source>%1: data lines left out, as they have fewer than five items: %2</source>
        <translation>%1: 項目が五つに満たないデータ行を除きました: %2</translation>
    </message>
    <message>
        <source>%1 not read as a total I0: its line %2 has fewer than five items</source>
        <translation>%1 は全 I0 として読み込みません: %2 行目の項目が五つに満ちません</translation>
    </message>
    <message>
        <source>%1 not read as a total I0: its energies neither rise nor fall throughout (lines %2 and %3)</source>
        <translation>%1 は全 I0 として読み込みません: エネルギーが終始上がるのでも下がるのでもありません (%2 行目と %3 行目)</translation>
    </message>
    <message>
        <source>%1: %2 of its lines have an I0 of 0 or below (the first: line %3), which cannot divide their images</source>
        <translation>%1: %2 行の I0 が 0 以下で (最初は %3 行目)、その画像を割ることができません</translation>
    </message>
</context>
</TS>
