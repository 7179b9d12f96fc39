<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>main</name>
    <message>
        <source>Source directory &lt;directory&gt;.</source>
        <translation>Исходный каталог &lt;каталог&gt;.</translation>
    </message>
    <message>
        <source>directory</source>
        <translation>каталог</translation>
    </message>
    <message>
        <source>command</source>
        <translation>команда</translation>
    </message>
    <message>
        <source>output archive or dir</source>
        <translation>выходной архив или каталог</translation>
    </message>
    <message>
        <source>The command &quot;%1&quot; needs a file or an archive to work on.</source>
        <translation>Команде «%1» нужен файл или архив.</translation>
    </message>
    <message>
        <source>The command &quot;%1&quot; is not available yet.</source>
        <translation>Команда «%1» пока недоступна.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>B</source>
        <translation>Б</translation>
    </message>
    <message>
        <source>KB</source>
        <translation>КБ</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>МБ</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>ГБ</translation>
    </message>
</context>
</TS>
