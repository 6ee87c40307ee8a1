/*
 * Splits the words of a command line into named options and positional arguments, and holds the
 * usage text. The caller supplies the two sets of known names, those that take a value and those
 * that are plain flags, so the parser itself knows no command. After ParseArgs, the caller checks
 * the number of positional arguments with ExpectPositional and reads options through Get. Wrong
 * input leaves as a CliError with kExitUsage and a message in Russian.
 */
#include "Args.h"

#include "Errors.h"

namespace korvelt {

// An option that was not given yields nullopt, while a flag that was given yields an empty string.
// Test a flag by whether there is a value, not by its text.
std::optional<std::string> ParsedArgs::Get(const std::string& name) const
{
    auto it = options.find(name);
    if (it == options.end())
        return std::nullopt;
    return it->second;
}

ParsedArgs ParseArgs(const std::vector<std::string>& words, const std::set<std::string>& valued,
                     const std::set<std::string>& flags)
{
    ParsedArgs out;
    // Set by the first bare "--"; from then on words are positional even if they begin with two
    // dashes, and a second "--" is kept as an argument.
    bool optionsEnd = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        // An option needs two dashes and at least one more character. Shorter words and those with
        // a single dash, such as "-" or "-5", are positional. The bare "--" has length 2 and so
        // lands in this branch too, where it is sorted out first.
        if (optionsEnd || w.size() < 3 || w.compare(0, 2, "--") != 0) {
            if (w == "--" && !optionsEnd) {
                optionsEnd = true;
                continue;
            }
            out.positional.push_back(w);
            continue;
        }
        std::string name = w.substr(2);
        std::optional<std::string> inlineValue;
        // Splits at the first equals sign, so "--name=a=b" gives the name "name" and the value
        // "a=b". The value has to be copied before the name is cut.
        if (auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        // Looked up before the flags, so a name in both sets takes a value. Giving an option twice
        // keeps the last value, and "--name=" is accepted with an empty one.
        if (valued.count(name)) {
            if (inlineValue) {
                out.options[name] = *inlineValue;
            } else {
                if (i + 1 >= words.size())
                    throw CliError(kExitUsage, "у параметра --" + name + " нет значения");
                // Takes the next word as it stands and steps over it, so "--lag -2" gives the
                // value "-2". A following word that looks like an option is taken as the value
                // too.
                out.options[name] = words[++i];
            }
        } else if (flags.count(name) && !inlineValue) {
            out.options[name] = "";
        } else {
            // A flag written with a value, such as "--csv=1", ends here as well and is reported as
            // unknown by its name alone, because flags accept no value.
            throw CliError(kExitUsage, "неизвестный параметр --" + name);
        }
    }
    return out;
}

// Accepts exactly count arguments, or more if orMore is set; fewer are refused in both cases. The
// what text completes the message and should describe the expected arguments in Russian.
void ExpectPositional(const ParsedArgs& a, size_t count, const char* what, bool orMore)
{
    const size_t given = a.positional.size();
    if (given == count || (orMore && given > count))
        return;
    throw CliError(kExitUsage, std::string("неверное число аргументов: ожидается ") + what);
}

std::string UsageText()
{
    // Adjacent literals join into one string, so each line needs its own line break and its spaces
    // for the columns. ParseArgs does not read this text: a new option has to be added both here
    // and to the sets passed to the parser. The limits named here, such as the zoom range, are
    // only words, and changing them changes no check.
    return "Использование: korvelt КОМАНДА PLAN.kvt [АРГУМЕНТЫ]\n"
           "\n"
           "  new PLAN.kvt [--start DATE]          новый план: одна форма плана, календарь проекта\n"
           "                                       (пн-пт, 08:00-17:00) и начало проекта\n"
           "  demo PLAN.kvt [--start DATE]         пример плана небольшой стройки, пересчитанный\n"
           "  generate PLAN.kvt --jobs N [--seed S] большой воспроизводимый план из N работ\n"
           "  show PLAN.kvt [--csv]                расписание: даты, резервы, критический путь, стоимость\n"
           "  add-job PLAN.kvt NAME [--duration TEXT] [--group JOB] [--number N]\n"
           "                                       новая работа (в группу: только в работу без ресурсов)\n"
           "  link PLAN.kvt FROM TO [--type FS|SS|FF|SF] [--lag DAYS]\n"
           "  set PLAN.kvt JOB CELL VALUE          JOB по номеру или имени, CELL как в каталоге типов;\n"
           "                                       значение, которое строка или пересчёт не сохраняют,\n"
           "                                       не принимается\n"
           "  undo PLAN.kvt / redo PLAN.kvt        шаги по правкам add-job, link и set\n"
           "  export PLAN.kvt OUT.xml              план как файл MS Project (MS Project XML)\n"
           "  export PLAN.kvt OUT.rvx [--act] [--sections 0|1|2] [--all-groups]\n"
           "                                       смета плана как документ Ravix Exchange (--act: акт\n"
           "                                       выполненных объёмов; разделы: один, по группам верхнего\n"
           "                                       уровня, по всем группам)\n"
           "  export PLAN.kvt OUT.csv [--separator C|tab|space]\n"
           "                                       все столбцы таблицы работ как CSV (кодовая страница 1251)\n"
           "  import PLAN.kvt FILE [--kind estimate|acts|resources] [--delete-existing] [--no-factors]\n"
           "         [--decode-factors] [--no-links] [--replace-performance] [--skip N...]\n"
           "                                       файл Ravix Exchange (.rvx, .arp) или документ Vessora (.vso)\n"
           "                                       в план; --skip пропускает номера структуры документа\n"
           "  work-orders PLAN.kvt --number N --from DATE --to DATE --folder DIR [--performer NAME ...]\n"
           "         [--without-performer] [--new-folder]\n"
           "                                       книга нарядов (.xlsx) на каждого исполнителя за период\n"
           "  load-work-orders PLAN.kvt FILE ... [--replace]\n"
           "                                       выполненные объёмы из возвращённых нарядов в план\n"
           "                                       (добавляются к выполненным или заменяют их)\n"
           "  report PLAN.kvt --template NAME [--from DATE --to DATE] [--dump] [--xlsx OUT.xlsx | --pdf OUT.pdf]\n"
           "                                       отчёт по шаблону пользователя: его таблица текстом,\n"
           "                                       книга Excel или напечатанные страницы\n"
           "  view PLAN.kvt [--kind table|calendar|network] [--form NAME] [--size WxH] [--zoom P]\n"
           "       [--year Y] [--layout 0..3] [--save] --png OUT | --jpg OUT | --pdf OUT\n"
           "                                       вид формы как картинка или напечатанные страницы:\n"
           "                                       табличный вид, календарь года Y (2000..2050; без --year:\n"
           "                                       год, сохранённый через --save, иначе год начала плана)\n"
           "                                       в раскладке (0, 1: кварталы по строкам или столбцам,\n"
           "                                       2, 3: декады) или сетевой график (--zoom от 50 до 200);\n"
           "                                       --save сохраняет состояние табличного вида в плане;\n"
           "                                       без --size сетевой график в --png рисуется целиком, а шире\n"
           "                                       32767 точек не рисуется (напечатайте его через --pdf или\n"
           "                                       выберите часть через --size); --jpg не больше 20 000 000 точек\n"
           "\n"
           "DATE: 2027-03-01 или 01.03.2027. История отмен хранится рядом с планом в PLAN.kvt.undo.\n"
           "Коды выхода: 0 выполнено, 1 ошибка в командной строке, 2 неверные данные (нет такой работы\n"
           "или ячейки, значение не принято), 3 ошибка файла (не план, повреждён, не записывается).\n"
           "Компоненты находятся через KORVELT_REGISTRY (по умолчанию registry.txt рядом с bin/).\n";
}

}  // namespace korvelt
