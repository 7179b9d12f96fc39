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
<context>
    <name>QObject</name>
    <message>
        <source>Shared desktop</source>
        <translation>Общий рабочий стол</translation>
    </message>
    <message>
        <source>General documents</source>
        <translation>Общие документы</translation>
    </message>
    <message>
        <source>Shared videos</source>
        <translation>Общие видеозаписи</translation>
    </message>
    <message>
        <source>Public Avatars</source>
        <translation>Общедоступные аватары</translation>
    </message>
    <message>
        <source>General downloaded files</source>
        <translation>Общие загруженные файлы</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>Избранное</translation>
    </message>
    <message>
        <source>Common Images</source>
        <translation>Общие изображения</translation>
    </message>
    <message>
        <source>Shared libraries</source>
        <translation>Общие библиотеки</translation>
    </message>
    <message>
        <source>General Music</source>
        <translation>Общая Музыка</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>Рабочий стол</translation>
    </message>
    <message>
        <source>Documentation</source>
        <translation>Документы</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Видео</translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>Загрузки</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>Изображения</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Контакты</translation>
    </message>
    <message>
        <source>Music</source>
        <translation>Музыка</translation>
    </message>
    <message>
        <source>Volumetric objects</source>
        <translation>Объемные объекты</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиски</translation>
    </message>
    <message>
        <source>Saved Games</source>
        <translation>Сохраненные игры</translation>
    </message>
    <message>
        <source>Links</source>
        <translation>Ссылки</translation>
    </message>
    <message>
        <source>Camera Roll</source>
        <translation>Альбом камеры</translation>
    </message>
    <message>
        <source>Saved Pictures</source>
        <translation>Сохраненные фотографии</translation>
    </message>
    <message>
        <source>Screenshots</source>
        <translation>Снимки экрана</translation>
    </message>
    <message>
        <source>Captures</source>
        <translation>Клипы</translation>
    </message>
    <message>
        <source>Are common</source>
        <translation>Общие</translation>
    </message>
    <message>
        <source>Users</source>
        <translation>Пользователи</translation>
    </message>
</context>
</TS>
