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
    <name>QtFileCopier</name>
    <message>
        <source>No error.</source>
        <translation>Ошибок нет.</translation>
    </message>
    <message>
        <source>Source does not exist.</source>
        <translation>Источник не существует.</translation>
    </message>
    <message>
        <source>Destination already exists..</source>
        <translation>Файл назначения уже существует..</translation>
    </message>
    <message>
        <source>Source directory omitted.</source>
        <translation>Исходная папка пропущена.</translation>
    </message>
    <message>
        <source>Source file omitted.</source>
        <translation>Исходный файл пропущен.</translation>
    </message>
    <message>
        <source>Path to destination does not exist.</source>
        <translation>Путь назначения не существует.</translation>
    </message>
    <message>
        <source>Cannot create destination directory.</source>
        <translation>Не удаётся создать папку назначения.</translation>
    </message>
    <message>
        <source>Cannot open source file.</source>
        <translation>Не удаётся открыть исходный файл.</translation>
    </message>
    <message>
        <source>Cannot open destination file.</source>
        <translation>Не удаётся открыть файл назначения.</translation>
    </message>
    <message>
        <source>Cannot remove destination file.</source>
        <translation>Не удаётся удалить файл назначения.</translation>
    </message>
    <message>
        <source>Cannot create symbolic link.</source>
        <translation>Не удаётся создать символическую ссылку.</translation>
    </message>
    <message>
        <source>Cannot read source file.</source>
        <translation>Не удаётся прочитать исходный файл.</translation>
    </message>
    <message>
        <source>Cannot write destination file.</source>
        <translation>Не удаётся записать файл назначения.</translation>
    </message>
    <message>
        <source>Cannot remove source.</source>
        <translation>Не удаётся удалить источник.</translation>
    </message>
    <message>
        <source>Canceled.</source>
        <translation>Отменено.</translation>
    </message>
</context>
</TS>
