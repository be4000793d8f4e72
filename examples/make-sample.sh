#!/bin/sh
# Writes sample.log and sample.opt as a DOS terminal capture would have them:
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

dos > sample.opt <<'OPT'
設定例：ぴよこさんの発言と、題名にＭＳＸを含む発言を残す
（"-" で始まらない行は読み飛ばされる。-m を付ければ発言一覧の XYZ98765 も）
-d
-u ぴよこ
-k ＭＳＸ
-i xyz98765
OPT
