<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>ElementGenitive</name>
    <message>
        <source>Текста</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Тени</source>
        <translation>Shadow</translation>
    </message>
    <message>
        <source>Каймы</source>
        <translation>Border</translation>
    </message>
</context>
<context>
    <name>FileWriteError</name>
    <message>
        <source>Нет места на диске.</source>
        <translation>No space left on the disk.</translation>
    </message>
    <message>
        <source>Нет права записи в папку.</source>
        <translation>No permission to write to the folder.</translation>
    </message>
    <message>
        <source>Диск доступен только для чтения.</source>
        <translation>The disk is read-only.</translation>
    </message>
    <message>
        <source>Папка не найдена.</source>
        <translation>The folder was not found.</translation>
    </message>
    <message>
        <source>Под этим именем уже есть папка.</source>
        <translation>A folder already has this name.</translation>
    </message>
    <message>
        <source>Все имена файлов уже заняты.</source>
        <translation>All file names are already taken.</translation>
    </message>
    <message>
        <source>Ошибка записи на диск.</source>
        <translation>Error writing to the disk.</translation>
    </message>
</context>
<context>
    <name>PopupMenu</name>
    <message>
        <source>Скрыть</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>Показать</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>Впереди</source>
        <translation>On Top</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <source>Режим &quot;Часы&quot;</source>
        <translation>&quot;Clock&quot; Mode</translation>
    </message>
    <message>
        <source>Формат Темп-ры</source>
        <translation>Temperature Format</translation>
    </message>
    <message>
        <source>Формат Времени</source>
        <translation>Time Format</translation>
    </message>
    <message>
        <source>Инд-р t°</source>
        <translation>t° Indicator</translation>
    </message>
    <message>
        <source>Задействовать</source>
        <translation>Enable</translation>
    </message>
    <message>
        <source>Положение</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Скриншот -&gt; PNG</source>
        <translation>Screenshot -&gt; PNG</translation>
    </message>
    <message>
        <source>Шаблон -&gt; Получить</source>
        <translation>Template -&gt; Copy</translation>
    </message>
    <message>
        <source>Шаблон -&gt; Вставить</source>
        <translation>Template -&gt; Paste</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>О программе</source>
        <translation>About</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Верх-Слева</source>
        <translation>Top-Left</translation>
    </message>
    <message>
        <source>Низ-Справа</source>
        <translation>Bottom-Right</translation>
    </message>
    <message>
        <source>Верх-Справа</source>
        <translation>Top-Right</translation>
    </message>
    <message>
        <source>Низ-Слева</source>
        <translation>Bottom-Left</translation>
    </message>
    <message>
        <source>Центр-Сверху</source>
        <translation>Top-Center</translation>
    </message>
    <message>
        <source>Центр-Снизу</source>
        <translation>Bottom-Center</translation>
    </message>
    <message>
        <source>График</source>
        <translation>Graph</translation>
    </message>
</context>
<context>
    <name>ReadingsGraph</name>
    <message>
        <source>Сейчас %1 (%2)</source>
        <translation>Now %1 (%2)</translation>
    </message>
    <message>
        <source>Показаний за это время нет</source>
        <translation>No readings in this period</translation>
    </message>
    <message>
        <source>в %1</source>
        <translation>at %1</translation>
    </message>
    <message>
        <source>мин %1 %2</source>
        <translation>min %1 %2</translation>
    </message>
    <message>
        <source>макс %1 %2</source>
        <translation>max %1 %2</translation>
    </message>
    <message>
        <source>мин %1 в %2, макс %3 в %4</source>
        <translation>min %1 at %2, max %3 at %4</translation>
    </message>
</context>
<context>
    <name>ReadingsHistory</name>
    <message>
        <source>Сохранить CSV</source>
        <translation>Save CSV</translation>
    </message>
    <message>
        <source>CSV (*.csv);;Все файлы (*)</source>
        <translation>CSV (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>Не удалось записать файл<byte value="xd"/>
%1</source>
        <translation>The file could not be written<byte value="xd"/>
%1</translation>
    </message>
    <message>
        <source>График</source>
        <translation>Graph</translation>
    </message>
</context>
<context>
    <name>ReadingsPopup</name>
    <message>
        <source>Сутки</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>Неделя</source>
        <translation>Week</translation>
    </message>
    <message>
        <source>Месяц</source>
        <translation>Month</translation>
    </message>
    <message>
        <source>График</source>
        <translation>Graph</translation>
    </message>
    <message>
        <source>Сохранить CSV…</source>
        <translation>Save CSV…</translation>
    </message>
</context>
<context>
    <name>ServerList</name>
    <message>
        <source>%1: пробел внутри адреса</source>
        <translation>%1: a space inside the address</translation>
    </message>
    <message>
        <source>%1: адреса IPv6 не поддерживаются, укажите имя или адрес IPv4</source>
        <translation>%1: IPv6 addresses are not supported, give a name or an IPv4 address</translation>
    </message>
    <message>
        <source>%1: нет имени или адреса перед портом</source>
        <translation>%1: no name or address before the port</translation>
    </message>
    <message>
        <source>%1: неверное имя или IP-адрес</source>
        <translation>%1: not a valid name or IP address</translation>
    </message>
    <message>
        <source>%1: порт должен быть числом от 1 до 65535</source>
        <translation>%1: the port must be a number from 1 to 65535</translation>
    </message>
    <message>
        <source>Укажите хотя бы один адрес сервера</source>
        <translation>Give at least one server address</translation>
    </message>
    <message>
        <source>Пустой адрес между запятыми</source>
        <translation>An empty address between commas</translation>
    </message>
    <message>
        <source>Список адресов длиннее %1 знаков</source>
        <translation>The address list is longer than %1 characters</translation>
    </message>
</context>
<context>
    <name>SnapshotNotice</name>
    <message>
        <source>Снимок сохранён</source>
        <translation>Snapshot saved</translation>
    </message>
    <message>
        <source>Снимок не сохранён</source>
        <translation>Snapshot not saved</translation>
    </message>
</context>
<context>
    <name>SnapshotResult</name>
    <message>
        <source>Не удалось закодировать PNG.</source>
        <translation>The PNG could not be encoded.</translation>
    </message>
</context>
<context>
    <name>Templates</name>
    <message>
        <source>Ошибка формата...</source>
        <translation>Format error...</translation>
    </message>
    <message>
        <source>Несоответствие данных в буфере</source>
        <translation>The clipboard does not hold a template</translation>
    </message>
</context>
<context>
    <name>TextureGallery</name>
    <message>
        <source>В имени файла есть знаки, которых нет в кодировке Windows-1251: такое имя нельзя сохранить в настройках. Переименуйте файл, чтобы выбрать эту текстуру.</source>
        <translation>The file name has characters that Windows-1251 cannot hold: such a name cannot be stored in the settings. Rename the file to choose this texture.</translation>
    </message>
</context>
<context>
    <name>TrayTipText</name>
    <message>
        <source>d.MM.yyyy &apos;в&apos; hh:mm</source>
        <comment>the time of the reading, in QDateTime&apos;s format</comment>
        <translation>d.MM.yyyy &apos;at&apos; hh:mm</translation>
    </message>
    <message>
        <source>нет данных</source>
        <translation>no data</translation>
    </message>
</context>
<context>
    <name>ctlTemper</name>
    <message>
        <source>Какая-то программа защиты не даёт работать с сетью.<byte value="xd"/>
Возможно антивирус или фаервол.<byte value="xd"/>
Работа программы невозможна!</source>
        <translation>A security program does not let the program use the network.<byte value="xd"/>
Possibly an antivirus or a firewall.<byte value="xd"/>
The program cannot work!</translation>
    </message>
    <message>
        <source>Блокировано открытие порта...</source>
        <translation>Opening the port was blocked...</translation>
    </message>
    <message>
        <source>Номер: %1<byte value="xd"/>
%2</source>
        <translation>Number: %1<byte value="xd"/>
%2</translation>
    </message>
    <message>
        <source>Ошибка загрузки формы...</source>
        <translation>Error loading the form...</translation>
    </message>
</context>
<context>
    <name>frmAbout</name>
    <message>
        <source>О программе...</source>
        <translation>About...</translation>
    </message>
    <message>
        <source>Настольный термометр: температура за окном и часы</source>
        <translation>Desktop thermometer: the outdoor temperature and a clock</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>Не удалось сохранить настройки в файл<byte value="xd"/>
%1<byte value="xd"/>
Программа работает дальше, но изменённые настройки могут не сохраниться.</source>
        <translation>Could not save the settings to the file<byte value="xd"/>
%1<byte value="xd"/>
The program keeps running, but changed settings may not be kept.</translation>
    </message>
    <message>
        <source>Настройки не сохранены</source>
        <translation>Settings not saved</translation>
    </message>
</context>
<context>
    <name>frmOptions</name>
    <message>
        <source>Настройки</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Настройки программы</source>
        <translation>Program Settings</translation>
    </message>
    <message>
        <source>Выбор провайдера сети получения температуры</source>
        <translation>Choose the network provider that the temperature comes from</translation>
    </message>
    <message>
        <source>Выбор провайдера</source>
        <translation>Provider</translation>
    </message>
    <message>
        <source>Версия</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Вкл/Выкл проверку новой версии термометра</source>
        <translation>Turn the check for a new version of the thermometer on or off</translation>
    </message>
    <message>
        <source>Автозапуск</source>
        <translation>Autostart</translation>
    </message>
    <message>
        <source>Вкл/Выкл запуска программы при входе в систему</source>
        <translation>Turn starting the program at login on or off</translation>
    </message>
    <message>
        <source>Коррекция т-ры</source>
        <translation>Temp. Correction</translation>
    </message>
    <message>
        <source>Коррекция температуры от -10 до +10 °C</source>
        <translation>Temperature correction from -10 to +10 °C</translation>
    </message>
    <message>
        <source>Это температура</source>
        <translation>This is the temperature</translation>
    </message>
    <message>
        <source>Иконка в трее</source>
        <translation>Tray Icon</translation>
    </message>
    <message>
        <source>Цвет при температуре</source>
        <translation>Color at Temperature</translation>
    </message>
    <message>
        <source>При положительной темп-ре</source>
        <translation>At a positive temperature</translation>
    </message>
    <message>
        <source>При отрицательной темп-ре</source>
        <translation>At a negative temperature</translation>
    </message>
    <message>
        <source>Цвет цифр в трее при темп-ре большей или равной нулю</source>
        <translation>Color of the tray digits at a temperature of zero or above</translation>
    </message>
    <message>
        <source>Цвет фона иконки в трее при темп-ре большей или равной нулю</source>
        <translation>Background color of the tray icon at a temperature of zero or above</translation>
    </message>
    <message>
        <source>Цифры</source>
        <translation>Digits</translation>
    </message>
    <message>
        <source>Фон</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>Style</translation>
    </message>
    <message>
        <source>Классический</source>
        <translation>Classic</translation>
    </message>
    <message>
        <source>Обычный вид иконки в трее</source>
        <translation>The usual tray icon</translation>
    </message>
    <message>
        <source>Цифровой</source>
        <translation>Digital</translation>
    </message>
    <message>
        <source>Отображает темпер-ру в трее (десятые градуса будут округляться)</source>
        <translation>Shows the temperature in the tray (tenths of a degree are rounded)</translation>
    </message>
    <message>
        <source>Прозрачный</source>
        <translation>Transparent</translation>
    </message>
    <message>
        <source>Включает прозрачность фона иконки в трее</source>
        <translation>Makes the tray icon&apos;s background transparent</translation>
    </message>
    <message>
        <source>Жирный</source>
        <translation>Bold</translation>
    </message>
    <message>
        <source>Жирный шрифт цифр в трее</source>
        <translation>Bold digits in the tray</translation>
    </message>
    <message>
        <source>Настройки сохранения скриншотов</source>
        <translation>Screenshot Saving</translation>
    </message>
    <message>
        <source>Формирование имени</source>
        <translation>File Name</translation>
    </message>
    <message>
        <source>Префикс</source>
        <translation>Prefix</translation>
    </message>
    <message>
        <source>Имя</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Отключить</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Оставляет в имени только Префикс</source>
        <translation>Keeps only the prefix in the name</translation>
    </message>
    <message>
        <source>Номер</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Нумерация от 0 до 9999</source>
        <translation>Numbering from 0 to 9999</translation>
    </message>
    <message>
        <source>Вкл: сохраняет нумерацию между сеансами; Выкл: обнуляет нумерацию при запуске</source>
        <translation>On: the numbering goes on between sessions; off: the numbering restarts at each start</translation>
    </message>
    <message>
        <source>Дата-2</source>
        <translation>Date-2</translation>
    </message>
    <message>
        <source>Формат: День_Мес_Год__час_мин_сек</source>
        <translation>Format: Day_Month_Year__hour_min_sec</translation>
    </message>
    <message>
        <source>Дата-1</source>
        <translation>Date-1</translation>
    </message>
    <message>
        <source>Формат: Год_Мес_День__час_мин_сек</source>
        <translation>Format: Year_Month_Day__hour_min_sec</translation>
    </message>
    <message>
        <source>Пример</source>
        <translation>Sample</translation>
    </message>
    <message>
        <source>Событие</source>
        <translation>When</translation>
    </message>
    <message>
        <source>Каждые</source>
        <translation>Every</translation>
    </message>
    <message>
        <source>Периодичность сохранения скриншотов (1-9999)</source>
        <translation>How often screenshots are saved (1-9999)</translation>
    </message>
    <message>
        <source>минут</source>
        <translation>minutes</translation>
    </message>
    <message>
        <source>Только вручную</source>
        <translation>Manually only</translation>
    </message>
    <message>
        <source>Место</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>Ввод</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Интернет</source>
        <translation>Internet</translation>
    </message>
    <message>
        <source>Локальный</source>
        <translation>Local</translation>
    </message>
    <message>
        <source>Адреса серверов выбранного провайдера через запятую: имя или IP-адрес, после него может стоять :порт (без него 25002)</source>
        <translation>The selected provider&apos;s server addresses, separated by commas: a name or an IP address, optionally followed by :port (25002 without one)</translation>
    </message>
    <message>
        <source>Исправьте адреса сервера или верните прежние.</source>
        <translation>Correct the server addresses or put the previous ones back.</translation>
    </message>
</context>
<context>
    <name>frmProgress</name>
    <message>
        <source>Загрузка...</source>
        <translation>Loading...</translation>
    </message>
</context>
<context>
    <name>frmVid</name>
    <message>
        <source>Неприменим</source>
        <translation>Not applicable</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <source>Загрузка...</source>
        <translation>Loading...</translation>
    </message>
    <message>
        <source>Яркость</source>
        <translation>Brightness</translation>
    </message>
    <message>
        <source>В набор</source>
        <translation>Add to Palette</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Ввод</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Шрифт</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>Выбор шрифта надписи</source>
        <translation>Choose the label&apos;s font</translation>
    </message>
    <message>
        <source>Стиль</source>
        <translation>Style</translation>
    </message>
    <message>
        <source>Размер шрифта надписи</source>
        <translation>The label&apos;s font size</translation>
    </message>
    <message>
        <source> Размер</source>
        <translation> Size</translation>
    </message>
    <message>
        <source>Жирн.</source>
        <translation>Bold</translation>
    </message>
    <message>
        <source>Курсив</source>
        <translation>Italic</translation>
    </message>
    <message>
        <source>Подчёрк.</source>
        <translation>Underline</translation>
    </message>
    <message>
        <source>Вид температуры на рабочем столе</source>
        <translation>How the temperature looks on the desktop</translation>
    </message>
    <message>
        <source>Текст</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Тень</source>
        <translation>Shadow</translation>
    </message>
    <message>
        <source>Кайма</source>
        <translation>Border</translation>
    </message>
    <message>
        <source>вкл.</source>
        <translation>on</translation>
    </message>
    <message>
        <source>Цвет</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>Текстура</source>
        <translation>Texture</translation>
    </message>
    <message>
        <source>Прозрачность</source>
        <translation>Transparency</translation>
    </message>
    <message>
        <source>Общая</source>
        <translation>Overall</translation>
    </message>
    <message>
        <source>Толщина каймы</source>
        <translation>Border Width</translation>
    </message>
    <message>
        <source>Под Текст</source>
        <translation>Under Text</translation>
    </message>
    <message>
        <source>Определяет отрисовку каймы под/поверх текста</source>
        <translation>Draws the border under or over the text</translation>
    </message>
    <message>
        <source>Смещение тени</source>
        <translation>Shadow Offset</translation>
    </message>
    <message>
        <source>---&lt;Выравнивание&gt;---</source>
        <translation>---&lt;Alignment&gt;---</translation>
    </message>
    <message>
        <source>Горизонталь</source>
        <translation>Horizontal</translation>
    </message>
    <message>
        <source>Лево Центр Право</source>
        <translation>Left Center Right</translation>
    </message>
    <message>
        <source>Вертикаль</source>
        <translation>Vertical</translation>
    </message>
    <message>
        <source>Верх Центр  Низ</source>
        <translation>Top Center Bottom</translation>
    </message>
    <message>
        <source>Сглаживание</source>
        <translation>Smoothing</translation>
    </message>
    <message>
        <source>Сглаживание углов и &quot;лохматых&quot; шрифтов</source>
        <translation>Smooths corners and &quot;shaggy&quot; fonts</translation>
    </message>
    <message>
        <source>Оттенок</source>
        <translation>Hue</translation>
    </message>
    <message>
        <source>Насыщенность</source>
        <translation>Saturation</translation>
    </message>
    <message>
        <source>Величина</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Поворачивает текстуру выбранного элемента на заданный угол</source>
        <translation>Turns the chosen element&apos;s texture by the given angle</translation>
    </message>
    <message>
        <source>Угол текстуры</source>
        <translation>Texture Angle</translation>
    </message>
    <message>
        <source>Сброс по умолчанию</source>
        <translation>Reset to Defaults</translation>
    </message>
    <message>
        <source>Устанавливает все неизменённые параметры цвета картинки</source>
        <translation>Sets all of the picture&apos;s color settings back to unchanged</translation>
    </message>
</context>
</TS>
