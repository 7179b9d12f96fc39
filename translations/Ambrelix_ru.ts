<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>AbortQuestion</name>
    <message>
        <source>Interrupt</source>
        <translation>Прерывание</translation>
    </message>
    <message>
        <source>Are you sure you want to abort the operation?</source>
        <translation>Вы действительно хотите прервать операцию?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
</context>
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
        <source>The command &quot;%1&quot; needs a display, and there is none (neither DISPLAY nor WAYLAND_DISPLAY is set).</source>
        <translation>Команде «%1» нужен дисплей, а его нет (не заданы ни DISPLAY, ни WAYLAND_DISPLAY).</translation>
    </message>
    <message>
        <source>There is no screen to show the main window on: the platform &quot;%1&quot; shows no window to anyone.</source>
        <translation>Главное окно негде показать: платформа «%1» никому не показывает окон.</translation>
    </message>
    <message>
        <source>The command &quot;%1&quot; asks in a dialog, and the platform &quot;%2&quot; shows no window to anyone.</source>
        <translation>Команда «%1» задаёт вопросы в диалоге, а платформа «%2» никому не показывает окон.</translation>
    </message>
    <message>
        <source>The command &quot;%1&quot; is unknown; the commands are %2.</source>
        <translation>Команда «%1» неизвестна; есть команды %2.</translation>
    </message>
    <message>
        <source>The command &quot;xml&quot; runs one job file; nothing was run. Extra arguments: %1</source>
        <translation>Команда «xml» выполняет один файл задания; ничего не выполнено. Лишние аргументы: %1</translation>
    </message>
    <message>
        <source>The file associations could not be written to &quot;%1&quot;.</source>
        <translation>Не удалось записать ассоциации файлов в «%1».</translation>
    </message>
    <message>
        <source>The system-wide settings could not be written.</source>
        <translation>Не удалось записать общесистемные настройки.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a link to &quot;%2&quot;, which does not exist; the file associations were left unchanged.</source>
        <translation>«%1» — ссылка на «%2», которого не существует; ассоциации файлов оставлены без изменений.</translation>
    </message>
    <message>
        <source>No desktop entry &quot;%1&quot; exists, and none could be written to &quot;%2&quot;.</source>
        <translation>Ярлыка приложения «%1» нет, и записать его в «%2» не удалось.</translation>
    </message>
    <message>
        <source>The desktop entry &quot;%1&quot; could not be removed.</source>
        <translation>Не удалось удалить ярлык приложения «%1».</translation>
    </message>
</context>
<context>
    <name>CArchiveDataModel</name>
    <message>
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Размер</translation>
    </message>
    <message>
        <source>Date modified</source>
        <translation>Дата изменения</translation>
    </message>
    <message>
        <source>Invalid filename</source>
        <translation>Недопустимое имя файла</translation>
    </message>
    <message>
        <source>The name &quot;%1&quot; can not be used.</source>
        <translation>Имя «%1» не может быть использовано.</translation>
    </message>
    <message>
        <source>Try using another name, with fewer characters or no punctuation marks.</source>
        <translation>Попробуйте другое имя: короче или без знаков препинания.</translation>
    </message>
    <message>
        <source>Cannot open %1: it is now a folder</source>
        <translation>Не удаётся открыть %1: теперь это папка</translation>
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
<context>
    <name>PasswordDialog</name>
    <message>
        <source>Enter password</source>
        <translation>Введите пароль</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Пароль:</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Принять</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Enter archive password</source>
        <translation>Введите пароль архива</translation>
    </message>
</context>
<context>
    <name>filearchive</name>
    <message>
        <source>No files to pack</source>
        <translation>Нет файлов для упаковки</translation>
    </message>
    <message>
        <source>No archive name is stated</source>
        <translation>Не указано имя архива</translation>
    </message>
    <message>
        <source>Cannot create directory</source>
        <translation>Не удаётся создать каталог</translation>
    </message>
    <message>
        <source>Cannot create archiving object</source>
        <translation>Не удаётся создать объект архивации</translation>
    </message>
    <message>
        <source>Cannot extract archive. Format is not supported</source>
        <translation>Не удаётся извлечь архив. Формат не поддерживается</translation>
    </message>
    <message>
        <source>Cannot create file %1</source>
        <translation>Не удаётся создать файл %1</translation>
    </message>
    <message>
        <source>Cannot rename file %1 to %2</source>
        <translation>Не удаётся переименовать файл %1 в %2</translation>
    </message>
    <message>
        <source>Cannot remove file %1</source>
        <translation>Не удаётся удалить файл %1</translation>
    </message>
    <message>
        <source>Cannot open file %1</source>
        <translation>Не удаётся открыть файл %1</translation>
    </message>
    <message>
        <source>Internal error of unpacker %1</source>
        <translation>Внутренняя ошибка распаковщика %1</translation>
    </message>
    <message>
        <source>Cannot create folder %1</source>
        <translation>Не удаётся создать папку %1</translation>
    </message>
    <message>
        <source>Cannot determine the parameters for archiving</source>
        <translation>Не удаётся определить параметры архивации</translation>
    </message>
    <message>
        <source>Error: filename of archive is the same as one of the files for packing %1</source>
        <translation>Ошибка: имя архива совпадает с одним из упаковываемых файлов %1</translation>
    </message>
    <message>
        <source>Error: cannot add to multi-volume archive %1</source>
        <translation>Ошибка: нельзя добавить в многотомный архив %1</translation>
    </message>
    <message>
        <source>Adding itself or its parent directory to the archive is not allowed</source>
        <translation>Нельзя добавить в архив его самого или содержащий его каталог</translation>
    </message>
    <message>
        <source>Cannot read file %1</source>
        <translation>Не удаётся прочитать файл %1</translation>
    </message>
    <message>
        <source>Cannot add %1: an archive holds at most 65535 entries</source>
        <translation>Не удаётся добавить %1: архив вмещает не более 65535 элементов</translation>
    </message>
    <message>
        <source>Cannot add %1: no entry of this archive can start beyond 4 GiB</source>
        <translation>Не удаётся добавить %1: ни один элемент этого архива не может начинаться дальше 4 ГиБ</translation>
    </message>
    <message>
        <source>Cannot add %1: its name in the archive is longer than 999 characters</source>
        <translation>Не удаётся добавить %1: его имя в архиве длиннее 999 символов</translation>
    </message>
    <message>
        <source>Cannot add %1: it is not inside the folder %2</source>
        <translation>Не удаётся добавить %1: он находится вне папки %2</translation>
    </message>
    <message>
        <source>Wrong password: the archive %1 was not changed</source>
        <translation>Неверный пароль: архив %1 не изменён</translation>
    </message>
    <message>
        <source>Cannot write file %1</source>
        <translation>Не удаётся записать файл %1</translation>
    </message>
    <message>
        <source>Cannot write %1: an archive has at most 999 volumes</source>
        <translation>Не удаётся записать %1: архив может состоять не более чем из 999 томов</translation>
    </message>
    <message>
        <source>%1 would be written outside the target folder and is skipped</source>
        <translation>%1: запись вне папки назначения запрещена, элемент пропущен</translation>
    </message>
    <message>
        <source>Data error in %1: the archive is damaged</source>
        <translation>Ошибка данных в %1: архив повреждён</translation>
    </message>
    <message>
        <source>Unsupported compression method for %1</source>
        <translation>Неподдерживаемый метод сжатия: %1</translation>
    </message>
    <message>
        <source>CRC error in %1</source>
        <translation>Ошибка CRC в %1</translation>
    </message>
    <message>
        <source>Cannot extract %1</source>
        <translation>Не удаётся извлечь %1</translation>
    </message>
    <message>
        <source>%1 more items could not be extracted</source>
        <translation>Не удалось извлечь ещё элементов: %1</translation>
    </message>
    <message>
        <source>Wrong password for %1</source>
        <translation>Неверный пароль для %1</translation>
    </message>
    <message>
        <source>Cannot rename %1: the archive holds no such item</source>
        <translation>Не удаётся переименовать %1: в архиве нет такого элемента</translation>
    </message>
    <message>
        <source>The %1 format cannot protect an archive with a password</source>
        <translation>Формат %1 не может защитить архив паролем</translation>
    </message>
    <message>
        <source>Error: cannot add to compressed tar archive %1</source>
        <translation>Ошибка: нельзя добавить в сжатый tar-архив %1</translation>
    </message>
    <message>
        <source>%1 links to %2 outside the target folder and is skipped</source>
        <translation>%1 ссылается на %2 вне целевой папки и пропущен</translation>
    </message>
    <message>
        <source>Cannot extract %1: %2, the file it links to, was not extracted</source>
        <translation>Не удаётся извлечь %1: файл %2, на который он ссылается, не был извлечён</translation>
    </message>
    <message>
        <source>The archive has errors: %1</source>
        <translation>В архиве есть ошибки: %1</translation>
    </message>
    <message>
        <source>%1 is a symbolic link, which the %2 format cannot keep: it is left out</source>
        <translation>%1 — символическая ссылка, которую формат %2 не может сохранить: она пропущена</translation>
    </message>
    <message>
        <source>%1 more symbolic links are left out</source>
        <translation>Пропущено ещё символических ссылок: %1</translation>
    </message>
    <message>
        <source>Is not an archive</source>
        <translation>Не является архивом</translation>
    </message>
    <message>
        <source>Headers error</source>
        <translation>Ошибка заголовков</translation>
    </message>
    <message>
        <source>Headers error in encrypted archive</source>
        <translation>Ошибка заголовков в зашифрованном архиве</translation>
    </message>
    <message>
        <source>The start of the archive is missing</source>
        <translation>Начало архива отсутствует</translation>
    </message>
    <message>
        <source>The start of the archive is not confirmed</source>
        <translation>Начало архива не подтверждено</translation>
    </message>
    <message>
        <source>Unexpected end of archive</source>
        <translation>Неожиданный конец архива</translation>
    </message>
    <message>
        <source>Unsupported method</source>
        <translation>Неподдерживаемый метод</translation>
    </message>
    <message>
        <source>Unsupported feature</source>
        <translation>Неподдерживаемая возможность</translation>
    </message>
    <message>
        <source>Data error</source>
        <translation>Ошибка данных</translation>
    </message>
    <message>
        <source>CRC error</source>
        <translation>Ошибка CRC</translation>
    </message>
    <message>
        <source>Cannot extract: %1 is not a folder</source>
        <translation>Не удаётся распаковать: %1 не является папкой</translation>
    </message>
    <message>
        <source>The data is not available</source>
        <translation>Данные недоступны</translation>
    </message>
    <message>
        <source>Wrong password</source>
        <translation>Неверный пароль</translation>
    </message>
    <message>
        <source>Unknown error %1</source>
        <translation>Неизвестная ошибка %1</translation>
    </message>
    <message>
        <source>Not enough memory</source>
        <translation>Недостаточно памяти</translation>
    </message>
    <message>
        <source>Cannot extract %1: %2</source>
        <translation>Не удаётся извлечь %1: %2</translation>
    </message>
    <message>
        <source>Cannot open %1 as a %2 archive: %3</source>
        <translation>Не удаётся открыть %1 как архив %2: %3</translation>
    </message>
    <message>
        <source>An item of the archive has no name and is skipped</source>
        <translation>У элемента архива нет имени, он пропущен</translation>
    </message>
    <message>
        <source>Cannot extract %1 to %2: %3</source>
        <translation>Не удаётся извлечь %1 в %2: %3</translation>
    </message>
    <message>
        <source>Permission denied</source>
        <translation>Отказано в доступе</translation>
    </message>
    <message>
        <source>Read-only file system</source>
        <translation>Файловая система только для чтения</translation>
    </message>
    <message>
        <source>No space left on device</source>
        <translation>На устройстве не осталось свободного места</translation>
    </message>
    <message>
        <source>The password given for %1 is wrong</source>
        <translation>Указанный пароль для %1 неверен</translation>
    </message>
    <message>
        <source>Cannot open %1: the file is empty</source>
        <translation>Не удаётся открыть %1: файл пуст</translation>
    </message>
    <message>
        <source>Cannot open %1: it is not a %2 archive</source>
        <translation>Не удаётся открыть %1: это не архив %2</translation>
    </message>
    <message>
        <source>Cannot open %1: the %2 archive is damaged</source>
        <translation>Не удаётся открыть %1: архив %2 повреждён</translation>
    </message>
    <message>
        <source>Cannot open %1: it is not an archive</source>
        <translation>Не удаётся открыть %1: это не архив</translation>
    </message>
    <message>
        <source>The archive %1 is read-only: it was not changed</source>
        <translation>Архив %1 доступен только для чтения: он не изменён</translation>
    </message>
    <message>
        <source>Cannot change the archive %1: the folder %2 cannot be written</source>
        <translation>Не удаётся изменить архив %1: в папку %2 нельзя записывать</translation>
    </message>
    <message>
        <source>The archive %1 was changed by another job or program: the result of this job was not saved</source>
        <translation>Архив %1 изменён другим заданием или другой программой: результат этого задания не сохранён</translation>
    </message>
    <message>
        <source>%1 is no longer in the archive</source>
        <translation>%1 больше нет в архиве</translation>
    </message>
    <message>
        <source>Cannot add %1: its name cannot be read in the file-name encoding of this system</source>
        <translation>Не удаётся добавить %1: его имя не читается в кодировке имён файлов этой системы</translation>
    </message>
    <message>
        <source>%1 is a FIFO, which cannot be packed: it is left out</source>
        <translation>%1 — именованный канал (FIFO), его нельзя упаковать: он пропущен</translation>
    </message>
    <message>
        <source>%1 is a socket, which cannot be packed: it is left out</source>
        <translation>%1 — сокет, его нельзя упаковать: он пропущен</translation>
    </message>
    <message>
        <source>%1 is a device, which cannot be packed: it is left out</source>
        <translation>%1 — файл устройства, его нельзя упаковать: он пропущен</translation>
    </message>
    <message>
        <source>%1 more FIFOs, sockets or devices are left out</source>
        <translation>Пропущено ещё каналов FIFO, сокетов и устройств: %1</translation>
    </message>
    <message>
        <source>Cannot create folder %1: %2</source>
        <translation>Не удаётся создать папку %1: %2</translation>
    </message>
    <message>
        <source>Cannot open file %1: %2</source>
        <translation>Не удаётся открыть файл %1: %2</translation>
    </message>
    <message>
        <source>Cannot create the archive %1: the folder %2 cannot be written</source>
        <translation>Не удаётся создать архив %1: в папку %2 нельзя записывать</translation>
    </message>
    <message>
        <source>%1 is a file in the archive, so %2 cannot be written below it</source>
        <translation>%1 в архиве является файлом, поэтому %2 нельзя записать внутрь него</translation>
    </message>
    <message>
        <source>%1 is both a file and a folder in the archive: the folder is left out</source>
        <translation>%1 в архиве является и файлом, и папкой: папка пропущена</translation>
    </message>
    <message>
        <source>Cannot extract the file %1: %2 is a folder</source>
        <translation>Не удаётся извлечь файл %1: %2 является папкой</translation>
    </message>
    <message>
        <source>Cannot extract %1: %2 is not a folder</source>
        <translation>Не удаётся извлечь %1: %2 не является папкой</translation>
    </message>
    <message>
        <source>Cannot rename file %1 to %2: %3</source>
        <translation>Не удаётся переименовать файл %1 в %2: %3</translation>
    </message>
    <message>
        <source>The archive %1 is damaged: the new archive could not be written into it (%2). The whole new archive is kept in %3</source>
        <translation>Архив %1 повреждён: не удалось записать в него новый архив (%2). Новый архив целиком сохранён в %3</translation>
    </message>
    <message>
        <source>Cannot write file %1: %2</source>
        <translation>Не удаётся записать файл %1: %2</translation>
    </message>
    <message>
        <source>The archive %1 was updated, but its temporary file %2 could not be removed: %3</source>
        <translation>Архив %1 обновлён, но не удалось удалить его временный файл %2: %3</translation>
    </message>
    <message>
        <source>%1 was extracted as %2: the name %3 is taken by another item of the archive</source>
        <translation>%1 извлечён как %2: имя %3 занято другим элементом архива</translation>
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
<context>
    <name>CompressDialog</name>
    <message>
        <source>Packing options</source>
        <translation>Параметры упаковки</translation>
    </message>
    <message>
        <source>Archive:</source>
        <translation>Архив:</translation>
    </message>
    <message>
        <source>Archive format:</source>
        <translation>Формат архива:</translation>
    </message>
    <message>
        <source>Compression level:</source>
        <translation>Уровень сжатия:</translation>
    </message>
    <message>
        <source>Compression method:</source>
        <translation>Метод сжатия:</translation>
    </message>
    <message>
        <source>Update mode:</source>
        <translation>Режим обновления:</translation>
    </message>
    <message>
        <source>Paths mode:</source>
        <translation>Режим путей:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Пароль:</translation>
    </message>
    <message>
        <source>Split into volumes of size (in bytes):</source>
        <translation>Разбить на тома размером (в байтах):</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Enter the archive name</source>
        <translation>Введите имя архива</translation>
    </message>
    <message>
        <source>Invalid volume size</source>
        <translation>Неверный размер тома</translation>
    </message>
    <message>
        <source>Add to archive</source>
        <translation>Добавить в архив</translation>
    </message>
    <message>
        <source>Add and replace</source>
        <translation>Добавить и заменить</translation>
    </message>
    <message>
        <source>Update and add</source>
        <translation>Обновить и добавить</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Освежить</translation>
    </message>
    <message>
        <source>Synchronize</source>
        <translation>Синхронизировать</translation>
    </message>
    <message>
        <source>Relative paths</source>
        <translation>Относительные пути</translation>
    </message>
    <message>
        <source>Full paths</source>
        <translation>Полные пути</translation>
    </message>
    <message>
        <source>Absolute paths</source>
        <translation>Абсолютные пути</translation>
    </message>
    <message>
        <source>Store</source>
        <translation>Без сжатия</translation>
    </message>
    <message>
        <source>Fastest</source>
        <translation>Скоростной</translation>
    </message>
    <message>
        <source>Fast</source>
        <translation>Быстрый</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Нормальный</translation>
    </message>
    <message>
        <source>Maximum</source>
        <translation>Максимальный</translation>
    </message>
    <message>
        <source>Ultra</source>
        <translation>Ультра</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
</context>
<context>
    <name>XmlReader</name>
    <message>
        <source>Cannot read the job file &quot;%1&quot;: %2</source>
        <translation>Не удаётся прочитать файл задания «%1»: %2</translation>
    </message>
    <message>
        <source>The job file &quot;%1&quot; names no file.</source>
        <translation>В файле задания «%1» не указано ни одного файла.</translation>
    </message>
    <message>
        <source>The job file &quot;%1&quot; names no archive to write.</source>
        <translation>В файле задания «%1» не указан архив для записи.</translation>
    </message>
    <message>
        <source>Cannot read the job file %1:%2:%3: %4</source>
        <translation>Не удаётся прочитать файл задания %1:%2:%3: %4</translation>
    </message>
    <message>
        <source>A job file may declare no entities.</source>
        <translation>Файл задания не может объявлять сущности.</translation>
    </message>
    <message>
        <source>The entity &quot;%1&quot; is not read.</source>
        <translation>Сущность «%1» не читается.</translation>
    </message>
    <message>
        <source>The job file &quot;%1&quot; begins with the element &quot;%2&quot;: a job file&apos;s outermost element is &quot;Main&quot;.</source>
        <translation>Файл задания «%1» начинается с элемента «%2»: внешний элемент файла задания — «Main».</translation>
    </message>
    <message>
        <source>Cannot read the job file %1:%2:%3: this byte is not UTF-8 text, and a job file must be UTF-8.</source>
        <translation>Не удаётся прочитать файл задания %1:%2:%3: этот байт не является текстом UTF-8, а файл задания должен быть в UTF-8.</translation>
    </message>
</context>
<context>
    <name>ArchiveProgressDlg</name>
    <message>
        <source>Unpacking</source>
        <translation>Распаковка</translation>
    </message>
    <message>
        <source>Passed:</source>
        <translation>Прошло:</translation>
    </message>
    <message>
        <source>Left:</source>
        <translation>Осталось:</translation>
    </message>
    <message>
        <source>Processed by:</source>
        <translation>Обработано:</translation>
    </message>
    <message>
        <source>Total:</source>
        <translation>Всего:</translation>
    </message>
    <message>
        <source>Compressed:</source>
        <translation>Сжато:</translation>
    </message>
    <message>
        <source>Archive size (forecast):</source>
        <translation>Размер архива (прогноз):</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>Скорость:</translation>
    </message>
    <message>
        <source>Compression ratio:</source>
        <translation>Степень сжатия:</translation>
    </message>
    <message>
        <source>Do not close this window after the operation</source>
        <translation>Не закрывать это окно после завершения операции</translation>
    </message>
    <message>
        <source>Low priority</source>
        <translation>Низкий приоритет</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Compressing:</source>
        <translation>Сжатие:</translation>
    </message>
    <message>
        <source>Scanning:</source>
        <translation>Сканирование:</translation>
    </message>
    <message>
        <source>Extracting:</source>
        <translation>Распаковка:</translation>
    </message>
    <message>
        <source>Compressing </source>
        <translation>Сжатие </translation>
    </message>
    <message>
        <source>Extracting </source>
        <translation>Распаковка </translation>
    </message>
    <message>
        <source>Adding itself or its parent directory to the archive is not allowed.</source>
        <translation>Добавлять в архив папку, в которой он лежит, нельзя.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>/s</source>
        <translation>/с</translation>
    </message>
    <message>
        <source>The job on %1 failed.</source>
        <translation>Задание для %1 не выполнено.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Продолжить</translation>
    </message>
    <message>
        <source>Normal priority</source>
        <translation>Обычный приоритет</translation>
    </message>
    <message>
        <source>%1 needs a password, and there is no display to ask for it.</source>
        <translation>Для %1 нужен пароль, а спросить его негде: нет дисплея.</translation>
    </message>
    <message>
        <source>%1 exists and was skipped: there is no display to ask whether to replace it.</source>
        <translation>%1 уже существует и пропущен: нет дисплея, чтобы спросить о замене.</translation>
    </message>
    <message>
        <source>Cannot open %1, and there is no display to ask what to do.</source>
        <translation>Не удаётся открыть %1, а спросить, что делать, негде: нет дисплея.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>ConflictDialog</name>
    <message>
        <source>File exists</source>
        <translation>Файл существует</translation>
    </message>
    <message>
        <source>File:</source>
        <translation>Файл:</translation>
    </message>
    <message>
        <source>already exists. Replace it with the file:</source>
        <translation>уже существует. Заменить его файлом:</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Заменить</translation>
    </message>
    <message>
        <source>Replace All</source>
        <translation>Заменить все</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Переименовать</translation>
    </message>
    <message>
        <source>Rename All</source>
        <translation>Переименовать все</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Пропустить</translation>
    </message>
    <message>
        <source>Skip All</source>
        <translation>Пропустить все</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Retry as administrator</source>
        <translation>Повторить от имени администратора</translation>
    </message>
    <message>
        <source>Use acquired administrator privileges for all further operations</source>
        <translation>Использовать полученные права администратора для всех дальнейших операций</translation>
    </message>
    <message>
        <source>Size: </source>
        <translation>Размер: </translation>
    </message>
    <message>
        <source>Modified: </source>
        <translation>Изменён: </translation>
    </message>
    <message>
        <source>Changed: </source>
        <translation>Изменён: </translation>
    </message>
    <message>
        <source>Error happened during attempt to</source>
        <translation>Ошибка при попытке</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>удалить</translation>
    </message>
    <message>
        <source>open</source>
        <translation>открыть</translation>
    </message>
    <message>
        <source>directory</source>
        <translation>папку</translation>
    </message>
    <message>
        <source>file</source>
        <translation>файл</translation>
    </message>
    <message>
        <source>Access denied</source>
        <translation>Доступ запрещён</translation>
    </message>
    <message>
        <source>Cannot move to the trash</source>
        <translation>Не удаётся переместить в корзину</translation>
    </message>
    <message>
        <source>This item cannot be moved to the trash:</source>
        <translation>Этот объект нельзя переместить в корзину:</translation>
    </message>
</context>
<context>
    <name>ExtractDialog</name>
    <message>
        <source>Relative paths</source>
        <translation>Относительные пути</translation>
    </message>
    <message>
        <source>Without paths</source>
        <translation>Без путей</translation>
    </message>
    <message>
        <source>Full paths</source>
        <translation>Полные пути</translation>
    </message>
    <message>
        <source>With confirmation</source>
        <translation>С подтверждением</translation>
    </message>
    <message>
        <source>Without confirmation</source>
        <translation>Без подтверждения</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Пропускать</translation>
    </message>
    <message>
        <source>Rename automatically</source>
        <translation>Переименовывать автоматически</translation>
    </message>
    <message>
        <source>Rename existing</source>
        <translation>Переименовывать существующие</translation>
    </message>
    <message>
        <source>Open Directory</source>
        <translation>Выбор папки</translation>
    </message>
</context>
<context>
    <name>extractdialog</name>
    <message>
        <source>Unpacking Options</source>
        <translation>Параметры распаковки</translation>
    </message>
    <message>
        <source>Unpack to:</source>
        <translation>Распаковать в:</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>File paths:</source>
        <translation>Пути файлов:</translation>
    </message>
    <message>
        <source>Overwrite:</source>
        <translation>Перезапись:</translation>
    </message>
    <message>
        <source>Eliminate duplication of the root directory</source>
        <translation>Исключить дублирование корневой папки</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Общие</translation>
    </message>
    <message>
        <source>Enable Explorer context menu</source>
        <translation>Включить контекстное меню проводника</translation>
    </message>
    <message>
        <source>Eliminate duplication of the root directory</source>
        <translation>Устранять дублирование корневой папки</translation>
    </message>
    <message>
        <source>Move deleted item(s) to trash</source>
        <translation>Перемещать удаляемые объекты в корзину</translation>
    </message>
    <message>
        <source>Use another panel directory as target</source>
        <translation>Использовать папку другой панели как цель</translation>
    </message>
    <message>
        <source>Delete source files when moving with conflicts</source>
        <translation>Удалять исходные файлы при перемещении с конфликтами</translation>
    </message>
    <message>
        <source>Append number to suggested path if directory exists</source>
        <translation>Добавлять номер к предлагаемому пути, если папка существует</translation>
    </message>
    <message>
        <source>List hidden items</source>
        <translation>Показывать скрытые объекты</translation>
    </message>
    <message>
        <source>Archive hidden items</source>
        <translation>Архивировать скрытые объекты</translation>
    </message>
    <message>
        <source>Remember last opened path</source>
        <translation>Запоминать последний открытый путь</translation>
    </message>
    <message>
        <source>Do not open archives on saved paths</source>
        <translation>Не открывать архивы по сохранённым путям</translation>
    </message>
    <message>
        <source>File Associations:</source>
        <translation>Ассоциации файлов:</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>Hotkeys</source>
        <translation>Горячие клавиши</translation>
    </message>
    <message>
        <source>Open/Execute Selected Item</source>
        <translation>Открыть/запустить выбранный объект</translation>
    </message>
    <message>
        <source>Open Parent Directory</source>
        <translation>Открыть родительскую папку</translation>
    </message>
    <message>
        <source>Move Selected Item(s) to Trash</source>
        <translation>Переместить выбранные объекты в корзину</translation>
    </message>
    <message>
        <source>Delete Selected Item(s)</source>
        <translation>Удалить выбранные объекты</translation>
    </message>
    <message>
        <source>Rename Selected Item</source>
        <translation>Переименовать выбранный объект</translation>
    </message>
    <message>
        <source>Refresh Panel</source>
        <translation>Обновить панель</translation>
    </message>
    <message>
        <source>Create Folder</source>
        <translation>Создать папку</translation>
    </message>
    <message>
        <source>Put Focus on Address Bar</source>
        <translation>Перейти в адресную строку</translation>
    </message>
    <message>
        <source>Copy Selected Item(s)</source>
        <translation>Копировать выбранные объекты</translation>
    </message>
    <message>
        <source>Cut Selected Item(s)</source>
        <translation>Вырезать выбранные объекты</translation>
    </message>
    <message>
        <source>Paste Selected Item(s)</source>
        <translation>Вставить объекты</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <source> or </source>
        <translation> или </translation>
    </message>
</context>
<context>
    <name>AboutDialog</name>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source> version </source>
        <translation> версия </translation>
    </message>
    <message>
        <source>Copyright © 2026 The Ambrelix developers</source>
        <translation>© 2026 Разработчики Ambrelix</translation>
    </message>
    <message>
        <source>7zip plugin version %1</source>
        <translation>Модуль 7zip версии %1</translation>
    </message>
    <message>
        <source>version</source>
        <translation>версия</translation>
    </message>
</context>
<context>
    <name>NewFolderDialog</name>
    <message>
        <source>New Folder</source>
        <translation>Новая папка</translation>
    </message>
    <message>
        <source>Folder Name:</source>
        <translation>Имя папки:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Enter a folder name.</source>
        <translation>Введите имя папки.</translation>
    </message>
</context>
<context>
    <name>RegistryUtils</name>
    <message>
        <source> Archive </source>
        <translation> Архив </translation>
    </message>
</context>
<context>
    <name>FileSystemModel</name>
    <message>
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Размер</translation>
    </message>
    <message>
        <source>Date modified</source>
        <translation>Дата изменения</translation>
    </message>
</context>
<context>
    <name>AddressBar</name>
    <message>
        <source>Computer</source>
        <translation>Компьютер</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Ambrelix</source>
        <translation>Ambrelix</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Переименовать</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Add to archive...</source>
        <translation>Добавить в архив...</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Extract here</source>
        <translation>Распаковать здесь</translation>
    </message>
    <message>
        <source>Extract the archive...</source>
        <translation>Распаковать архив...</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Путь</translation>
    </message>
    <message>
        <source>Up button</source>
        <translation>Кнопка «Вверх»</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Панель инструментов</translation>
    </message>
    <message>
        <source>Two-panel view</source>
        <translation>Две панели</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Create directory</source>
        <translation>Создать папку</translation>
    </message>
    <message>
        <source>Copy...</source>
        <translation>Копировать...</translation>
    </message>
    <message>
        <source>Move...</source>
        <translation>Переместить...</translation>
    </message>
    <message>
        <source>Add file(s)...</source>
        <translation>Добавить файлы...</translation>
    </message>
    <message>
        <source>Add Directory...</source>
        <translation>Добавить папку...</translation>
    </message>
    <message>
        <source>F&amp;ile</source>
        <translation>&amp;Файл</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Вид</translation>
    </message>
    <message>
        <source>S&amp;ettings</source>
        <translation>&amp;Настройки</translation>
    </message>
    <message>
        <source>H&amp;elp</source>
        <translation>&amp;Справка</translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation>Панель инструментов</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>The specified path does not exist</source>
        <translation>Указанный путь не существует</translation>
    </message>
    <message>
        <source>Source and destination files are the same. %1</source>
        <translation>Источник и назначение совпадают. %1</translation>
    </message>
    <message>
        <source>Source and its subsidiary folders cannot be destination folders.</source>
        <translation>Источник и вложенные в него папки не могут быть папкой назначения.</translation>
    </message>
    <message>
        <source>%1 item(s)</source>
        <translation>%1 элемент(ов)</translation>
    </message>
    <message>
        <source>Are you sure you want to delete </source>
        <translation>Вы действительно хотите удалить </translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>The name &quot;%1&quot; can not be used.</source>
        <translation>Имя «%1» не может быть использовано.</translation>
    </message>
    <message>
        <source>Try using another name, with fewer characters or no punctuation marks.</source>
        <translation>Попробуйте другое имя: короче или без знаков препинания.</translation>
    </message>
    <message>
        <source>Add directory...</source>
        <translation>Добавить папку...</translation>
    </message>
    <message>
        <source>Extract to </source>
        <translation>Распаковать в </translation>
    </message>
    <message>
        <source>The name &quot;%1&quot; is already used here. Try using another name.</source>
        <translation>Имя «%1» здесь уже используется. Попробуйте другое имя.</translation>
    </message>
    <message>
        <source>Name in use</source>
        <translation>Имя уже используется</translation>
    </message>
    <message>
        <source>The link %1 points to %2, which is not an item of this archive.</source>
        <translation>Ссылка %1 указывает на %2: такого элемента в этом архиве нет.</translation>
    </message>
    <message>
        <source>The link %1 points to %2 through too many other links.</source>
        <translation>Ссылка %1 указывает на %2 через слишком много других ссылок.</translation>
    </message>
    <message>
        <source>Symbolic link</source>
        <translation>Символическая ссылка</translation>
    </message>
    <message>
        <source>The folder %1 no longer exists; %2 is shown instead.</source>
        <translation>Папки %1 больше нет; вместо неё показана папка %2.</translation>
    </message>
    <message>
        <source>Files cannot be pasted into an archive.</source>
        <translation>Файлы нельзя вставить в архив.</translation>
    </message>
    <message>
        <source>Drop them onto the panel to add them.</source>
        <translation>Чтобы добавить их, перетащите их на панель.</translation>
    </message>
    <message>
        <source>New folder</source>
        <translation>Новая папка</translation>
    </message>
    <message>
        <source>%1 cannot be opened: its path is longer than programs can use.</source>
        <translation>%1 невозможно открыть: его путь длиннее, чем могут использовать программы.</translation>
    </message>
    <message>
        <source>The folder could not be created:</source>
        <translation>Не удаётся создать папку:</translation>
    </message>
    <message>
        <source>The folder %1 cannot be read</source>
        <translation>Не удаётся прочитать папку %1</translation>
    </message>
</context>
<context>
    <name>copydialog</name>
    <message>
        <source>Copy</source>
        <translation>Копирование</translation>
    </message>
    <message>
        <source>Copy to:</source>
        <translation>Копировать в:</translation>
    </message>
</context>
<context>
    <name>CopyDialog</name>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Copy to:</source>
        <translation>Копировать в:</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Копирование</translation>
    </message>
    <message>
        <source>Move to:</source>
        <translation>Переместить в:</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>Перемещение</translation>
    </message>
    <message>
        <source>Delete:</source>
        <translation>Удалить:</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удаление</translation>
    </message>
    <message>
        <source>Open Directory</source>
        <translation>Выбор папки</translation>
    </message>
</context>
<context>
    <name>CopyProgressDialog</name>
    <message>
        <source>Copying...</source>
        <translation>Копирование...</translation>
    </message>
    <message>
        <source>Passed:</source>
        <translation>Прошло:</translation>
    </message>
    <message>
        <source>Left:</source>
        <translation>Осталось:</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>Скорость:</translation>
    </message>
    <message>
        <source>Total:</source>
        <translation>Всего:</translation>
    </message>
    <message>
        <source>Number:</source>
        <translation>Количество:</translation>
    </message>
    <message>
        <source>Processed:</source>
        <translation>Обработано:</translation>
    </message>
    <message>
        <source>Do not close this window after the operation</source>
        <translation>Не закрывать это окно после завершения операции</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Moving...</source>
        <translation>Перемещение...</translation>
    </message>
    <message>
        <source>/s</source>
        <translation>/с</translation>
    </message>
    <message>
        <source>An error occurred while moving. %1</source>
        <translation>При перемещении произошла ошибка. %1</translation>
    </message>
    <message>
        <source>An error occurred while copying. %1</source>
        <translation>При копировании произошла ошибка. %1</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>The source could not be removed:</source>
        <translation>Не удаётся удалить источник:</translation>
    </message>
    <message>
        <source>This item is not a regular file and was skipped:</source>
        <translation>Этот объект не является обычным файлом и пропущен:</translation>
    </message>
    <message>
        <source>The source and the target are the same file:</source>
        <translation>Источник и цель — один и тот же файл:</translation>
    </message>
    <message>
        <source>The target is a folder:</source>
        <translation>Цель — папка:</translation>
    </message>
    <message>
        <source>The target is a file:</source>
        <translation>Цель — файл:</translation>
    </message>
    <message>
        <source>Cannot move</source>
        <translation>Не удаётся переместить</translation>
    </message>
    <message>
        <source>Cannot copy</source>
        <translation>Не удаётся скопировать</translation>
    </message>
    <message>
        <source>No file server is available to act as administrator.</source>
        <translation>Нет файлового сервера, который выполнил бы действие от имени администратора.</translation>
    </message>
</context>
<context>
    <name>DeleteProgressDialog</name>
    <message>
        <source>Copying...</source>
        <translation>Копирование...</translation>
    </message>
    <message>
        <source>Deleted</source>
        <translation>Удалено</translation>
    </message>
    <message>
        <source>Do not close this window after the operation</source>
        <translation>Не закрывать это окно после завершения операции</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Deleting...</source>
        <translation>Удаление...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>QFileSystemModel</name>
    <message>
        <source>Invalid filename</source>
        <translation>Недопустимое имя файла</translation>
    </message>
</context>
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>QGnomeTheme</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;ОК</translation>
    </message>
</context>
<context>
    <name>QShortcut</name>
    <message>
        <source>Return</source>
        <translation>Ввод</translation>
    </message>
    <message>
        <source>Backspace</source>
        <translation>Забой</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Удаление</translation>
    </message>
</context>
</TS>
