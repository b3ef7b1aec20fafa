<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_BY">
<context>
    <name>TranslationProbe</name>
    <message>
        <source>Hello</source>
        <translation>Privet (BY)</translation>
    </message>
</context>
</TS>
