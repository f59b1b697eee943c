<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>AppLocalizations</name>
    <message>
        <source>0 Item Selected</source>
        <translation>アイテムが選択されていません</translation>
    </message>
    <message numerus="yes">
        <source>%n Item(s) Selected</source>
        <translation>
            <numerusform>%n アイテムが選択されています</numerusform>
        </translation>
    </message>
    <message>
        <source>0 Book Selected</source>
        <translation>ブックが選択されていません</translation>
    </message>
    <message numerus="yes">
        <source>%n Book(s) Selected</source>
        <translation>
            <numerusform>%n ブックが選択されています</numerusform>
        </translation>
    </message>
    <message>
        <source>0 Section Selected</source>
        <translation>セクションが選択されていません</translation>
    </message>
    <message numerus="yes">
        <source>%n Section(s) Selected</source>
        <translation>
            <numerusform>%n セクションが選択されています</numerusform>
        </translation>
    </message>
    <message>
        <source>Copying… %1%</source>
        <translation>コピー中… %1%</translation>
    </message>
    <message>
        <source>Manually</source>
        <translation>手動</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名前順</translation>
    </message>
    <message>
        <source>Section Name</source>
        <translation>セクション名前順</translation>
    </message>
    <message>
        <source>Book Creation Date</source>
        <translation>ブック作成順</translation>
    </message>
    <message>
        <source>Section Creation Date</source>
        <translation>セクション作成順</translation>
    </message>
    <message>
        <source>Updated Date</source>
        <translation>更新日順</translation>
    </message>
    <message>
        <source>Book Size</source>
        <translation>ブックサイズ</translation>
    </message>
    <message>
        <source>Section Size</source>
        <translation>セクションサイズ</translation>
    </message>
    <message>
        <source>Fill in the blank</source>
        <translation>穴埋め</translation>
    </message>
    <message>
        <source>Sorting</source>
        <translation>並べ替え</translation>
    </message>
    <message>
        <source>Pin-Point</source>
        <translation>位置選択</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>接続</translation>
    </message>
    <message>
        <source>Select Picture</source>
        <translation>画像選択</translation>
    </message>
    <message>
        <source>Multiple Choice</source>
        <translation>選択</translation>
    </message>
    <message>
        <source>Text Area</source>
        <translation>フリーテキスト</translation>
    </message>
    <message>
        <source>10-Point Scale</source>
        <translation>10点評価の質問</translation>
    </message>
    <message>
        <source>Selective</source>
        <translation>選択質問</translation>
    </message>
</context>
</TS>
