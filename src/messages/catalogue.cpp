// Every text the program writes to standard error, in Shift-JIS (code page
// 932) bytes, Japanese and English for each message. Each comment shows the
// text the bytes below it encode.
#include "messages/catalogue.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "encoding/convert.h"
#include "host/host.h"

namespace {
Language language = Language::japanese;
TextEncoding encoding = TextEncoding::cp932;

// Each message's texts: Japanese, then English.
struct Texts {
    std::string_view ja, en;
};

constexpr std::array<Texts, MESSAGE_COUNT> catalogue = {{
    {
        // banner
        //   会議室発言切り分けプログラム
        //   <TAB>ＫＥＳＴＯＲＩＮ Ver. 1.00α
        //   <TAB><TAB>Programed by Quennor
        "\x89\xEF\x8B" "c\x8E\xBA\x94\xAD\x8C\xBE\x90\xD8\x82\xE8\x95\xAA\x82\xAF\x83v\x83\x8D\x83O\x83\x89\x83\x80\n"
        "\t\x82j\x82" "d\x82r\x82s\x82n\x82q\x82h\x82m Ver. 1.00\x83\xBF\n"
        "\t\tProgramed by Quennor\n",
        //   NIFTY-Serve Conference Room KESTORIN
        //     KESTORIN Ver. 1.00alpha
        //   <TAB><TAB>Programed by Quennor
        "NIFTY-Serve Conference Room KESTORIN\n"
        "  KESTORIN Ver. 1.00alpha\n"
        "\t\tProgramed by Quennor\n",
    },
    {
        // usage
        //   (empty line)
        //   使い方:  kestorin [オプション] [入力ファイル [出力ファイル]]
        //   (empty line)
        //     オプション:
        //            -k keyword   タイトル中のキーワードで検索する
        //            -i ID        ＩＤで検索する
        //            -u UserNAME  ハンドルネームで検索する
        //            -f File      オプションをFileから読み込む
        //   (empty line)
        //            -v           表示条件を反転する
        //            -t           タイトルは常に表示する
        //            -d           ファイル先頭のゴミを非表示
        //   (empty line)
        //            -h           ＨＰを切り分け対象とする
        //            -3           ３桁会議室を切り分け対象から除外する
        //            -5           ５桁会議室を切り分け対象から除外する
        //            -w           既存出力ファイルは上書きする
        //   (empty line)
        //            -e           メッセージの英語表記(English Message)
        //            -j           メッセージの日本語表記（デフォルト）
        //            -s           プログラムステータスの表示
        //            -?           ヘルプの表示
        //   (empty line)
        //            -o File      File に出力し、ファイル名をすべて入力とする
        //            -8           UTF-8 で入出力する（端末用）
        //            -l           見出し行だけを一覧する（ファイル名付き）
        //            -c           発言者ごとの発言数を数える
        //            -p           -8 でも出力はシフトJISのまま
        //            -n           同じ発言は一度だけ出力する（重複とタイトル一覧を除く）
        //            -b           プロンプトで表示を切り替える
        //            -m           日付付きの発言一覧を読む
        "\n"
        "\x8Eg\x82\xA2\x95\xFB:  kestorin [\x83I\x83v\x83V\x83\x87\x83\x93] [\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B [\x8Fo\x97\xCD\x83t\x83@\x83" "C\x83\x8B]]\n"
        "\n"
        "  \x83I\x83v\x83V\x83\x87\x83\x93:\n"
        "         -k keyword   \x83^\x83" "C\x83g\x83\x8B\x92\x86\x82\xCC\x83L\x81[\x83\x8F\x81[\x83h\x82\xC5\x8C\x9F\x8D\xF5\x82\xB7\x82\xE9\n"
        "         -i ID        \x82h\x82" "c\x82\xC5\x8C\x9F\x8D\xF5\x82\xB7\x82\xE9\n"
        "         -u UserNAME  \x83n\x83\x93\x83h\x83\x8B\x83l\x81[\x83\x80\x82\xC5\x8C\x9F\x8D\xF5\x82\xB7\x82\xE9\n"
        "         -f File      \x83I\x83v\x83V\x83\x87\x83\x93\x82\xF0" "File\x82\xA9\x82\xE7\x93\xC7\x82\xDD\x8D\x9E\x82\xDE\n"
        "\n"
        "         -v           \x95\\\x8E\xA6\x8F\xF0\x8C\x8F\x82\xF0\x94\xBD\x93]\x82\xB7\x82\xE9\n"
        "         -t           \x83^\x83" "C\x83g\x83\x8B\x82\xCD\x8F\xED\x82\xC9\x95\\\x8E\xA6\x82\xB7\x82\xE9\n"
        "         -d           \x83t\x83@\x83" "C\x83\x8B\x90\xE6\x93\xAA\x82\xCC\x83S\x83~\x82\xF0\x94\xF1\x95\\\x8E\xA6\n"
        "\n"
        "         -h           \x82g\x82o\x82\xF0\x90\xD8\x82\xE8\x95\xAA\x82\xAF\x91\xCE\x8F\xDB\x82\xC6\x82\xB7\x82\xE9\n"
        "         -3           \x82R\x8C\x85\x89\xEF\x8B" "c\x8E\xBA\x82\xF0\x90\xD8\x82\xE8\x95\xAA\x82\xAF\x91\xCE\x8F\xDB\x82\xA9\x82\xE7\x8F\x9C\x8AO\x82\xB7\x82\xE9\n"
        "         -5           \x82T\x8C\x85\x89\xEF\x8B" "c\x8E\xBA\x82\xF0\x90\xD8\x82\xE8\x95\xAA\x82\xAF\x91\xCE\x8F\xDB\x82\xA9\x82\xE7\x8F\x9C\x8AO\x82\xB7\x82\xE9\n"
        "         -w           \x8A\xF9\x91\xB6\x8Fo\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xCD\x8F\xE3\x8F\x91\x82\xAB\x82\xB7\x82\xE9\n"
        "\n"
        "         -e           \x83\x81\x83" "b\x83Z\x81[\x83W\x82\xCC\x89p\x8C\xEA\x95\\\x8BL(English Message)\n"
        "         -j           \x83\x81\x83" "b\x83Z\x81[\x83W\x82\xCC\x93\xFA\x96{\x8C\xEA\x95\\\x8BL\x81i\x83" "f\x83t\x83H\x83\x8B\x83g\x81j\n"
        "         -s           \x83v\x83\x8D\x83O\x83\x89\x83\x80\x83X\x83" "e\x81[\x83^\x83X\x82\xCC\x95\\\x8E\xA6\n"
        "         -?           \x83w\x83\x8B\x83v\x82\xCC\x95\\\x8E\xA6\n"
        "\n"
        "         -o File      File \x82\xC9\x8Fo\x97\xCD\x82\xB5\x81" "A\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xF0\x82\xB7\x82\xD7\x82\xC4\x93\xFC\x97\xCD\x82\xC6\x82\xB7\x82\xE9\n"
        "         -8           UTF-8 \x82\xC5\x93\xFC\x8Fo\x97\xCD\x82\xB7\x82\xE9\x81i\x92[\x96\x96\x97p\x81j\n"
        "         -l           \x8C\xA9\x8Fo\x82\xB5\x8Ds\x82\xBE\x82\xAF\x82\xF0\x88\xEA\x97\x97\x82\xB7\x82\xE9\x81i\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x95t\x82\xAB\x81j\n"
        "         -c           \x94\xAD\x8C\xBE\x8E\xD2\x82\xB2\x82\xC6\x82\xCC\x94\xAD\x8C\xBE\x90\x94\x82\xF0\x90\x94\x82\xA6\x82\xE9\n"
        "         -p           -8 \x82\xC5\x82\xE0\x8Fo\x97\xCD\x82\xCD\x83V\x83t\x83gJIS\x82\xCC\x82\xDC\x82\xDC\n"
        "         -n           \x93\xAF\x82\xB6\x94\xAD\x8C\xBE\x82\xCD\x88\xEA\x93x\x82\xBE\x82\xAF\x8Fo\x97\xCD\x82\xB7\x82\xE9\x81i\x8F" "d\x95\xA1\x82\xC6\x83^\x83" "C\x83g\x83\x8B\x88\xEA\x97\x97\x82\xF0\x8F\x9C\x82\xAD\x81j\n"
        "         -b           \x83v\x83\x8D\x83\x93\x83v\x83g\x82\xC5\x95\\\x8E\xA6\x82\xF0\x90\xD8\x82\xE8\x91\xD6\x82\xA6\x82\xE9\n"
        "         -m           \x93\xFA\x95t\x95t\x82\xAB\x82\xCC\x94\xAD\x8C\xBE\x88\xEA\x97\x97\x82\xF0\x93\xC7\x82\xDE\n",
        //   (empty line)
        //   USAGE:  kestorin [Options] [InFILE [OutFILE]]
        //   (empty line)
        //   Option:
        //            -k keyword   Search for Keywords on Titles
        //            -i ID        Search for ID
        //            -u UserNAME  Search for Handle Name
        //            -f File      Read Options from File
        //   (empty line)
        //            -v           Inverse Display Condition
        //            -t           Display Titles always
        //            -d           No Display dusty data in Filehead Part
        //   (empty line)
        //            -h           Enable Home Party
        //            -3           Exception Old styled Conference Room
        //            -5           Exception New styled Conference Room
        //            -w           Overwrite to existing output-file
        //   (empty line)
        //            -e           Change to English Messages
        //            -j           Change to Japanese Messages
        //            -s           Display Program status
        //            -?           Help(This Screen)
        //   (empty line)
        //            -o File      Write to File, every file name is an InFILE
        //            -8           UTF-8 criteria, messages and output
        //            -l           List the header lines, with file names
        //            -c           Count the messages of each sender
        //            -p           Keep the output in Shift-JIS after -8
        //            -n           Each message once (no repeats, no title lists)
        //            -b           Switch the display at prompts
        //            -m           Read the dated listing
        "\n"
        "USAGE:  kestorin [Options] [InFILE [OutFILE]]\n"
        "\n"
        "Option:\n"
        "         -k keyword   Search for Keywords on Titles\n"
        "         -i ID        Search for ID\n"
        "         -u UserNAME  Search for Handle Name\n"
        "         -f File      Read Options from File\n"
        "\n"
        "         -v           Inverse Display Condition\n"
        "         -t           Display Titles always\n"
        "         -d           No Display dusty data in Filehead Part\n"
        "\n"
        "         -h           Enable Home Party\n"
        "         -3           Exception Old styled Conference Room\n"
        "         -5           Exception New styled Conference Room\n"
        "         -w           Overwrite to existing output-file\n"
        "\n"
        "         -e           Change to English Messages\n"
        "         -j           Change to Japanese Messages\n"
        "         -s           Display Program status\n"
        "         -?           Help(This Screen)\n"
        "\n"
        "         -o File      Write to File, every file name is an InFILE\n"
        "         -8           UTF-8 criteria, messages and output\n"
        "         -l           List the header lines, with file names\n"
        "         -c           Count the messages of each sender\n"
        "         -p           Keep the output in Shift-JIS after -8\n"
        "         -n           Each message once (no repeats, no title lists)\n"
        "         -b           Switch the display at prompts\n"
        "         -m           Read the dated listing\n",
    },
    {
        // illegal_option
        //   オプションが異常です
        "\x83I\x83v\x83V\x83\x87\x83\x93\x82\xAA\x88\xD9\x8F\xED\x82\xC5\x82\xB7\n",
        //   Illegal Option !!
        "Illegal Option !!\n",
    },
    {
        // illegal_command_line
        //   コマンドラインが異常です
        "\x83R\x83}\x83\x93\x83h\x83\x89\x83" "C\x83\x93\x82\xAA\x88\xD9\x8F\xED\x82\xC5\x82\xB7\n",
        //   Illegal Commandline !!
        "Illegal Commandline !!\n",
    },
    {
        // input_open_error
        //   入力ファイルのオープンに失敗しました
        "\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x83I\x81[\x83v\x83\x93\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\n",
        //   InputFile Open ERROR !!
        "InputFile Open ERROR !!\n",
    },
    {
        // output_open_error
        //   出力ファイルのオープンに失敗しました
        "\x8Fo\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x83I\x81[\x83v\x83\x93\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\n",
        //   OutputFile Open ERROR !!
        "OutputFile Open ERROR !!\n",
    },
    {
        // file_not_found
        //   ファイルがありません
        "\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n",
        //   File not found !!
        "File not found !!\n",
    },
    {
        // too_many_keywords
        //   検索文字列が多すぎます
        "\x8C\x9F\x8D\xF5\x95\xB6\x8E\x9A\x97\xF1\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7\n",
        //   Too many Search Strings !!
        "Too many Search Strings !!\n",
    },
    {
        // too_many_handles
        //   検索ハンドル数が多すぎます
        "\x8C\x9F\x8D\xF5\x83n\x83\x93\x83h\x83\x8B\x90\x94\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7\n",
        //   Too many Search Handles !!
        "Too many Search Handles !!\n",
    },
    {
        // too_many_ids
        //   検索ＩＤが多すぎます
        "\x8C\x9F\x8D\xF5\x82h\x82" "c\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7\n",
        //   Too many Search IDs !!
        "Too many Search IDs !!\n",
    },
    {
        // illegal_id
        //   ＩＤが異常なので無視します
        "\x82h\x82" "c\x82\xAA\x88\xD9\x8F\xED\x82\xC8\x82\xCC\x82\xC5\x96\xB3\x8E\x8B\x82\xB5\x82\xDC\x82\xB7\n",
        //   Illegal ID !!,Skipped
        "Illegal ID !!,Skipped\n",
    },
    {
        // output_write_error
        //   出力ファイルへの書き込みに失敗しました
        "\x8Fo\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xD6\x82\xCC\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\n",
        //   OutputFile Write ERROR !!
        "OutputFile Write ERROR !!\n",
    },
    {
        // input_read_error
        //   入力ファイルの読み込みに失敗しました
        "\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\n",
        //   InputFile Read ERROR !!
        "InputFile Read ERROR !!\n",
    },
    {
        // unconvertible_criterion
        //   シフトJISに変換できない文字があります
        "\x83V\x83t\x83gJIS\x82\xC9\x95\xCF\x8A\xB7\x82\xC5\x82\xAB\x82\xC8\x82\xA2\x95\xB6\x8E\x9A\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\n",
        //   Cannot convert to Shift-JIS !!
        "Cannot convert to Shift-JIS !!\n",
    },
    {
        // extra_file_argument
        //   ファイル名が多すぎます。複数のログは -o で読んでください
        "\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81" "B\x95\xA1\x90\x94\x82\xCC\x83\x8D\x83O\x82\xCD -o \x82\xC5\x93\xC7\x82\xF1\x82\xC5\x82\xAD\x82\xBE\x82\xB3\x82\xA2\n",
        //   Too many file names !! Use -o to read several logs
        "Too many file names !! Use -o to read several logs\n",
    },
    {
        // option_after_file_name
        //   オプションはファイル名の前に置いてください
        "\x83I\x83v\x83V\x83\x87\x83\x93\x82\xCD\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xCC\x91O\x82\xC9\x92u\x82\xA2\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\n",
        //   Options must come before file names !!
        "Options must come before file names !!\n",
    },
    {
        // too_many_senders
        //   発言者が多すぎて数えられません
        "\x94\xAD\x8C\xBE\x8E\xD2\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xC4\x90\x94\x82\xA6\x82\xE7\x82\xEA\x82\xDC\x82\xB9\x82\xF1\n",
        //   Too many senders to count !!
        "Too many senders to count !!\n",
    },
    {
        // out_of_memory
        //   メモリが足りません
        "\x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n",
        //   Out of memory !!
        "Out of memory !!\n",
    },
    {
        // hint_utf8_criteria
        //   UTF-8 の条件は -8 の後に書いてください（出力をシフトJISのままにするには -p も）
        "UTF-8 \x82\xCC\x8F\xF0\x8C\x8F\x82\xCD -8 \x82\xCC\x8C\xE3\x82\xC9\x8F\x91\x82\xA2\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81i\x8Fo\x97\xCD\x82\xF0\x83V\x83t\x83gJIS\x82\xCC\x82\xDC\x82\xDC\x82\xC9\x82\xB7\x82\xE9\x82\xC9\x82\xCD -p \x82\xE0\x81j\n",
        //   UTF-8 criteria need -8 before them (and -p to keep the output in Shift-JIS)
        "UTF-8 criteria need -8 before them (and -p to keep the output in Shift-JIS)\n",
    },
    {
        // hint_no_criteria
        //   条件がありません。すべての発言は -v で選べます
        "\x8F\xF0\x8C\x8F\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B\x82\xB7\x82\xD7\x82\xC4\x82\xCC\x94\xAD\x8C\xBE\x82\xCD -v \x82\xC5\x91I\x82\xD7\x82\xDC\x82\xB7\n",
        //   No criteria: -v selects every message
        "No criteria: -v selects every message\n",
    },
    {
        // hint_ctrl_z
        //   NAME: Ctrl-Z で読み終えました（残り N バイト）。つないだログは -o で読んでください
        "NAME: Ctrl-Z \x82\xC5\x93\xC7\x82\xDD\x8FI\x82\xA6\x82\xDC\x82\xB5\x82\xBD\x81i\x8E" "c\x82\xE8 N \x83o\x83" "C\x83g\x81j\x81" "B\x82\xC2\x82\xC8\x82\xA2\x82\xBE\x83\x8D\x83O\x82\xCD -o \x82\xC5\x93\xC7\x82\xF1\x82\xC5\x82\xAD\x82\xBE\x82\xB3\x82\xA2\n",
        //   NAME: read up to a Ctrl-Z, N bytes left unread. Read joined logs with -o
        "NAME: read up to a Ctrl-Z, N bytes left unread. Read joined logs with -o\n",
    },
    {
        // hint_wildcard
        //   ワイルドカードは -o の後でだけ展開されます
        "\x83\x8F\x83" "C\x83\x8B\x83h\x83J\x81[\x83h\x82\xCD -o \x82\xCC\x8C\xE3\x82\xC5\x82\xBE\x82\xAF\x93W\x8AJ\x82\xB3\x82\xEA\x82\xDC\x82\xB7\n",
        //   Wildcards are expanded only after -o
        "Wildcards are expanded only after -o\n",
    },
}};

// Why a file could not be used, said after a message about it (no newline
// of their own).
constexpr std::array<Texts, FILE_REASON_COUNT> reasons = {{
    // missing: ファイルがありません / no such file
    {"\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1", "no such file"},
    // folder: フォルダです / is a folder
    {"\x83t\x83H\x83\x8B\x83_\x82\xC5\x82\xB7", "is a folder"},
    // denied: アクセスが拒否されました / permission denied
    {"\x83" "A\x83N\x83Z\x83X\x82\xAA\x8B\x91\x94\xDB\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD", "permission denied"},
    // dos_text: DOSのテキストファイル（Ctrl-Zで終わる）には書き込みません
    //           / will not write into a DOS text file (it ends with Ctrl-Z)
    {"DOS\x82\xCC\x83" "e\x83L\x83X\x83g\x83t\x83@\x83" "C\x83\x8B\x81iCtrl-Z\x82\xC5\x8FI\x82\xED\x82\xE9\x81j\x82\xC9\x82\xCD\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x82\xDC\x82\xB9\x82\xF1",
     "will not write into a DOS text file (it ends with Ctrl-Z)"},
    // also_input: 入力ファイルと同じファイルです / is also an input
    {"\x93\xFC\x97\xCD\x83t\x83@\x83" "C\x83\x8B\x82\xC6\x93\xAF\x82\xB6\x83t\x83@\x83" "C\x83\x8B\x82\xC5\x82\xB7", "is also an input"},
    // disk_full: ディスクがいっぱいです / disk full
    {"\x83" "f\x83" "B\x83X\x83N\x82\xAA\x82\xA2\x82\xC1\x82\xCF\x82\xA2\x82\xC5\x82\xB7", "disk full"},
    // unchecked: 確認できません / cannot be checked
    {"\x8Am\x94" "F\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1", "cannot be checked"},
    // no_shift_jis: シフトJISにない文字があります / a character has no Shift-JIS form
    {"\x83V\x83t\x83gJIS\x82\xC9\x82\xC8\x82\xA2\x95\xB6\x8E\x9A\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7",
     "a character has no Shift-JIS form"},
    // other: 読み書きできません / cannot be read or written
    {"\x93\xC7\x82\xDD\x8F\x91\x82\xAB\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1", "cannot be read or written"},
}};

// The places of a text that emit_message_about fills: the name, and the
// count standing alone between two spaces.
constexpr std::string_view NAME_PLACE = "NAME";
constexpr std::string_view COUNT_PLACE = " N ";

constexpr bool has_places(MessageId id) {
    const Texts& t = catalogue[static_cast<std::size_t>(id)];
    for (std::string_view text : {t.ja, t.en}) {
        const std::size_t name_at = text.find(NAME_PLACE);
        if (name_at == std::string_view::npos || text.find(COUNT_PLACE, name_at) == std::string_view::npos) return false;
    }
    return true;
}
static_assert(has_places(MessageId::hint_ctrl_z));

// A message left out of the table above, or given one language only, would
// be an empty text; no message is empty.
constexpr bool every_message_in_both_languages() {
    for (const Texts& t : catalogue)
        if (t.ja.empty() || t.en.empty()) return false;
    for (const Texts& t : reasons)
        if (t.ja.empty() || t.en.empty()) return false;
    return true;
}
static_assert(every_message_in_both_languages());

constexpr std::size_t longest_text() {
    std::size_t most = 0;
    for (const Texts& t : catalogue) most = std::max({most, t.ja.size(), t.en.size()});
    return most;
}

// A message in UTF-8 is converted here, so that it still leaves in one write.
std::array<char, utf8_room(longest_text())> utf8_text;

// The line after a message about a file: room for a long name, and the
// name and reason are written in pieces beyond it.
std::array<char, 4096> file_line;
}  // namespace

std::string_view catalogue_text(MessageId id, Language language) {
    const Texts& t = catalogue[static_cast<std::size_t>(id)];
    return language == Language::english ? t.en : t.ja;
}

void set_message_language(Language chosen) { language = chosen; }

Language message_language() { return language; }

void set_message_encoding(TextEncoding chosen) { encoding = chosen; }

std::string_view reason_text(FileReason reason, Language language) {
    const Texts& t = reasons[static_cast<std::size_t>(reason)];
    return language == Language::english ? t.en : t.ja;
}

// A catalogue text (CP932) in the current encoding. The conversion table is
// built only once a message is written (a run at a UTF-8 terminal mostly
// writes none), and a system that cannot convert CP932 gets its bytes.
static std::string_view encoded(std::string_view text, TextEncoding to = encoding) {
    if (to != TextEncoding::utf8 || !cp932_converter_available()) return text;
    return {utf8_text.data(), cp932_text_to_utf8(text, utf8_text.data())};
}

static void write_error_text(std::string_view text, TextEncoding as = encoding) {
    // Errors on standard error have nowhere to be reported.
    (void)host_write_text(HOST_STDERR, text.data(), text.size(), as);
}

void emit_message(MessageId id) { write_error_text(encoded(catalogue_text(id, language))); }

// A line made of pieces, written in one write unless it outgrows its room,
// in the encoding chosen when it began.
static std::size_t line_size = 0;
static TextEncoding line_encoding = TextEncoding::cp932;

// A line that names a file is made in the messages' encoding, but in UTF-8
// where names are held so (Windows) and standard error is a console, which
// takes characters: the name reaches it as typed, not squeezed through
// CP932.
static void line_begin() {
    line_size = 0;
    line_encoding = host_arguments_are_utf8() && host_error_is_terminal() ? TextEncoding::utf8 : encoding;
}

static void line_add(std::string_view piece) {
    if (piece.size() > file_line.size() - line_size) {
        write_error_text({file_line.data(), line_size}, line_encoding);
        line_size = 0;
    }
    if (piece.size() > file_line.size()) {
        write_error_text(piece, line_encoding);
        return;
    }
    line_size += piece.copy(file_line.data() + line_size, piece.size());
}

// A catalogue text, in the line's encoding.
static void line_add_text(std::string_view text) { line_add(encoded(text, line_encoding)); }

// A name held in UTF-8 where the system names files so (Windows) is said
// in the line's encoding ("?" for a character CP932 has not); anywhere else
// its bytes are the name.
static void line_add_name(std::string_view name) {
    if (!host_arguments_are_utf8() || line_encoding != TextEncoding::cp932) {
        line_add(name);
        return;
    }
    while (!name.empty()) {
        std::array<char, 1024> cp932;
        std::size_t used = 0;
        std::size_t made = utf8_text_to_cp932(name, cp932.data(), cp932.size(), used);
        line_add({cp932.data(), made});
        name.remove_prefix(used);
    }
}

static void line_write() {
    write_error_text({file_line.data(), line_size}, line_encoding);
    line_size = 0;
}

void emit_file_reason(std::string_view name, FileReason reason, long line) {
    line_begin();
    line_add("  ");
    line_add_name(name);
    if (line > 0) {
        std::array<char, 24> number;
        number[0] = ':';
        const auto end = std::to_chars(number.data() + 1, number.data() + number.size(), line).ptr;
        line_add({number.data(), static_cast<std::size_t>(end - number.data())});
    }
    line_add(": ");
    line_add_text(reason_text(reason, language));
    line_add("\n");
    line_write();
}

void emit_message_about(MessageId id, std::string_view name, unsigned long long count) {
    std::string_view text = catalogue_text(id, language);
    const std::size_t name_at = text.find(NAME_PLACE);
    const std::size_t count_at = text.find(COUNT_PLACE, name_at);
    if (name_at == std::string_view::npos || count_at == std::string_view::npos) {
        emit_message(id);
        return;
    }
    std::array<char, 24> digits;
    const auto made = std::to_chars(digits.data(), digits.data() + digits.size(), count);
    // The spaces around the count stay the text's own.
    const std::size_t after_name = name_at + NAME_PLACE.size();
    const std::size_t count_ends = count_at + COUNT_PLACE.size() - 1;
    line_begin();
    line_add_text(text.substr(0, name_at));
    line_add_name(name);
    line_add_text(text.substr(after_name, count_at + 1 - after_name));
    line_add({digits.data(), static_cast<std::size_t>(made.ptr - digits.data())});
    line_add_text(text.substr(count_ends));
    line_write();
}
