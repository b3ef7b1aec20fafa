<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="uk_UA">
<context>
    <name>TranslationProbe</name>
    <message>
        <source>Hello</source>
        <translation>Pryvit</translation>
    </message>
</context>
</TS>
