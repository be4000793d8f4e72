#!/bin/sh
# Writes sample.log and sample.opt as a DOS terminal capture would have them
# (and sample-utf8.opt as a Windows editor saves UTF-8):
# Shift-JIS (code page 932) bytes, CR LF line ends, and a Ctrl-Z closing the
# log. The texts below are UTF-8 so they can be read and edited here; every
# header line is laid out in bytes of its CP932 form (a full-width character
# takes two columns).
set -eu
cd "$(dirname "$0")"

dos() {
    iconv -f UTF-8 -t CP932 | LC_ALL=C sed 's/$/\r/'
}

{
dos <<'LOG'
接続しました。ログの記録を始めます。
（ここまでは会議室に入る前の画面です）
－会議室05 パソコン通信よもやま話
- FTALK05 MES(05):R
00001/00003 ABC01234  ぴよこ           春の新作ゲームについて
　皆さんこんばんは、ぴよこです。
　新作のＲＰＧ、もう遊びましたか？

00002/00003 KDE03141  ねこまんま大好き Re: 春の新作ゲームについて
　まだです。週末に買いに行きます。
00003/00003 ********  ゲスト           （伏せられた発言）
　この発言者のＩＤは表示されません。
CCS(5)>E
－会議室12 レトロパソコン
- FRETRO1 MES(12):R
012/015   QRS55555  とおりすがり      古いＭＳＸの話
　押し入れからＭＳＸが出てきました。
013/015   ********  ななしさん        Re: 古いＭＳＸの話
　カセットテープ、まだ読めますか？
＞E
ホームパーティー会場
003  [96/03/02 21:15]  HPA00777      ホームパーティーへようこそ
　ゆっくりしていってください。
004  [96/03/02 21:40]  KDE03141      おじゃまします
　ねこまんまです。
発言一覧
 1  ぴよこ            ABC01234  03/02 21:20
 2  山田たろう        XYZ98765  03/02 21:24
ログの記録を終わります。
LOG
printf '\032'
} > sample.log

# Three more evenings of the same month, for the README's walk-through.
mkdir -p 1996-03
capture() {
    { dos; printf '\032'; } > "$1.log"
}

capture 1996-03/03-09 <<'LOG'
接続しました。ログの記録を始めます。
－会議室05 パソコン通信よもやま話
- FTALK05 MES(05):R
00004/00006 KDE03141  ねこまんま大好き 週末に買ったゲーム
　結局ＲＰＧを買いました。まだ序盤です。
00005/00006 ABC01234  ぴよこ           Re: 週末に買ったゲーム
　感想を楽しみにしています。
00006/00006 XYZ98765  山田たろう       モデムの速度
　14400bps にしました。速いです。
CCS(5)>E
ログの記録を終わります。
LOG

capture 1996-03/03-16 <<'LOG'
接続しました。ログの記録を始めます。
－会議室05 パソコン通信よもやま話
- FTALK05 MES(05):R
00007/00011 ZZZ00001  あげあげ君       あげ
　あげ
00008/00011 KDE03141  ねこまんま大好き Re: 週末に買ったゲーム
　二つ目の町まで進みました。
00009/00011 ZZZ00001  あげあげ君       あげ
　あげ
00010/00011 XYZ98765  山田たろう       Re: モデムの速度
　28800bps も出るそうですね。
00011/00011 ZZZ00001  あげあげ君       あげあげ
　あげあげ
CCS(5)>E
ログの記録を終わります。
LOG

capture 1996-03/03-23 <<'LOG'
接続しました。ログの記録を始めます。
－会議室12 レトロパソコン
- FRETRO1 MES(12):R
014/016   KDE03141  ねこまんま大好き  カセットテープ
　うちのテープはまだ読めました。
015/016   QRS55555  とおりすがり      Re: カセットテープ
　それはよかったですね。
016/016   ********  ななしさん        Re: カセットテープ
　読めないテープが一本ありました。
＞E
ホームパーティー会場
005  [96/03/23 22:05]  KDE03141      春のオフ会
　来月、オフ会をしませんか。
006  [96/03/23 22:30]  HPA00777      Re: 春のオフ会
　いいですね、会場を探します。
ログの記録を終わります。
LOG

# The next month, as an archive holds it: on the 6th a title list of room
# 05 (headers only) before its messages, and on the 8th the same room read
# again, two of its messages once more with the count after "/" grown.
mkdir -p 1996-04

capture 1996-04/04-06 <<'LOG'
接続しました。ログの記録を始めます。
－会議室05 パソコン通信よもやま話
- FTALK05 MES(05):T
00012/00013 KDE03141  ねこまんま大好き Re: 週末に買ったゲーム
00013/00013 ABC01234  ぴよこ           花見の予定

00012/00013 KDE03141  ねこまんま大好き Re: 週末に買ったゲーム
　ついにクリアしました。
00013/00013 ABC01234  ぴよこ           花見の予定
　今週末はどうでしょう。
CCS(5)>E
ログの記録を終わります。
LOG

capture 1996-04/04-08 <<'LOG'
接続しました。ログの記録を始めます。
－会議室05 パソコン通信よもやま話
- FTALK05 MES(05):R
00012/00015 KDE03141  ねこまんま大好き Re: 週末に買ったゲーム
　ついにクリアしました。
00013/00015 ABC01234  ぴよこ           花見の予定
　今週末はどうでしょう。
00014/00015 KDE03141  ねこまんま大好き Re: 花見の予定
　土曜日なら行けます。
00015/00015 XYZ98765  山田たろう       Re: 花見の予定
　場所取りをします。
CCS(5)>E
ログの記録を終わります。
LOG

dos > sample.opt <<'OPT'
設定例：ぴよこさんの発言と、題名にＭＳＸを含む発言を残す
（"-" で始まらない行は読み飛ばされる。-m を付ければ発言一覧の XYZ98765 も）
-d
-h
-u ぴよこ
-k ＭＳＸ
-i xyz98765
OPT

# The same options as an editor on Windows saves them in UTF-8 (Notepad's
# "UTF-8 with BOM"): the mark first, CR LF line ends.
{ printf '\357\273\277'; LC_ALL=C sed 's/$/\r/'; } > sample-utf8.opt <<'OPT'
設定例：ぴよこさんの発言と、題名にＭＳＸを含む発言を残す（UTF-8 で保存した例）
（"-" で始まらない行は読み飛ばされる。-m を付ければ発言一覧の XYZ98765 も）
-d
-h
-u ぴよこ
-k ＭＳＸ
-i xyz98765
OPT
