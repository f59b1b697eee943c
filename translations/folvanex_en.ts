<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AccessCodeItem</name>
    <message numerus="yes">
        <source>Using an Access Code removes the %n user(s) and group(s) this book is shared with. Use an Access Code?</source>
        <translation>
            <numerusform>Using an Access Code removes the %n user or group this book is shared with. Use an Access Code?</numerusform>
            <numerusform>Using an Access Code removes the %n users and groups this book is shared with. Use an Access Code?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>AccessCodeListPopup</name>
    <message numerus="yes">
        <source>Deleting it stops sharing %n other book(s)</source>
        <translation>
            <numerusform>Deleting it stops sharing %n other book</numerusform>
            <numerusform>Deleting it stops sharing %n other books</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>… and %n more</source>
        <translation>
            <numerusform>… and %n more</numerusform>
            <numerusform>… and %n more</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>AppLocalizations</name>
    <message numerus="yes">
        <source>%n Item(s) Selected</source>
        <translation>
            <numerusform>%n Item Selected</numerusform>
            <numerusform>%n Items Selected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n Book(s) Selected</source>
        <translation>
            <numerusform>%n Book Selected</numerusform>
            <numerusform>%n Books Selected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n Section(s) Selected</source>
        <translation>
            <numerusform>%n Section Selected</numerusform>
            <numerusform>%n Sections Selected</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>InfoDialogState</name>
    <message numerus="yes">
        <source>question(s)</source>
        <translation>
            <numerusform>question</numerusform>
            <numerusform>questions</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ShareDialog</name>
    <message numerus="yes">
        <source>… and %n more</source>
        <translation>
            <numerusform>… and %n more</numerusform>
            <numerusform>… and %n more</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WorkgroupPage</name>
    <message numerus="yes">
        <source>… and %n more</source>
        <translation>
            <numerusform>… and %n more</numerusform>
            <numerusform>… and %n more</numerusform>
        </translation>
    </message>
</context>
</TS>
