<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>AboutInfoDialog</name>
    <message>
        <source>About</source>
        <translation>Folvane Xについて</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Third Party Software</source>
        <translation>サードパーティソフトウェア</translation>
    </message>
    <message>
        <source>Folvane X relies upon the following libraries, built by talented individuals and companies. Quenlor and the Folvane team give a big thanks to everyone who helped in the creation of these great libraries:</source>
        <translation>Folvane Xは、以下の個人や企業によって制作されたライブラリを利用しています。Quenlor社とFolvaneチームは、これらの素晴らしいライブラリの作成に協力したすべての人に大きな感謝をいたします。:</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>プライバシーポリシー</translation>
    </message>
    <message>
        <source>Terms of Service</source>
        <translation>利用規約</translation>
    </message>
    <message>
        <source>Device ID</source>
        <translation>デバイス ID</translation>
    </message>
    <message>
        <source>The log could not be saved.</source>
        <translation>ログを保存できませんでした。</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Show Third party licenses</source>
        <translation>Show Third party licenses</translation>
    </message>
</context>
<context>
    <name>AbstractExecQuestionPage</name>
    <message>
        <source>Exit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Score</source>
        <translation>スコア</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>スキップ</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>次へ</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>中断</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>中止</translation>
    </message>
</context>
<context>
    <name>AccessCodeDialog</name>
    <message>
        <source>The access codes could not be sent to the server. They are kept on this computer and sent again with the next change.</source>
        <translation>アクセスコードをサーバーに送信できませんでした。このコンピューターに保存し、次の変更時にもう一度送信します。</translation>
    </message>
    <message>
        <source>Add Access Code</source>
        <translation>アクセスコードの追加</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Access Code</source>
        <translation>アクセスコード</translation>
    </message>
    <message>
        <source>Please add your Access Code here to add Folvanes. You can receive Access Codes from the authors or owners of Folvanes.</source>
        <translation>閲覧権限のアクセスコードが指定されているフォルヴェインを見る場合は、こちらにそのアクセスコードを追加してください。</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Please enter the access code.</source>
        <translation>アクセスコードを入力してください。</translation>
    </message>
</context>
<context>
    <name>AccessCodeItem</name>
    <message>
        <source>Use Access Code</source>
        <translation>アクセスコードを使う</translation>
    </message>
    <message>
        <source>Access Code</source>
        <translation>アクセスコード</translation>
    </message>
    <message>
        <source>Generate Access Code</source>
        <translation>アクセスコードを生成</translation>
    </message>
    <message>
        <source>Anyone with the Access Code can</source>
        <translation>アクセスコードでの権限</translation>
    </message>
    <message>
        <source>Access Code sharable to</source>
        <translation>アクセスコードでの配布範囲</translation>
    </message>
    <message>
        <source>Select Access Code</source>
        <translation>アクセスコードを選択</translation>
    </message>
    <message numerus="yes">
        <source>Using an Access Code removes the %n user(s) and group(s) this book is shared with. Use an Access Code?</source>
        <translation>
            <numerusform>アクセスコードを使うと、このブックを共有している %n 件のユーザーとグループが解除されます。アクセスコードを使いますか？</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>AccessCodeListPopup</name>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message numerus="yes">
        <source>Deleting it stops sharing %n other book(s)</source>
        <translation>
            <numerusform>削除すると、ほかの %n 冊のブックの共有も停止します</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>… and %n more</source>
        <translation>
            <numerusform>… ほか %n 件</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>AccountLogic</name>
    <message>
        <source>The saved sign-in could not be deleted from the system&apos;s secure storage.</source>
        <translation>システムの安全な保管場所に保存されたサインイン情報を削除できませんでした。</translation>
    </message>
    <message>
        <source>The account could not be removed. Nothing was deleted.</source>
        <translation>アカウントを削除できませんでした。何も削除されていません。</translation>
    </message>
</context>
<context>
    <name>ActionButton</name>
    <message>
        <source>Copy</source>
        <translation>コピー</translation>
    </message>
</context>
<context>
    <name>AggregationSettingsModel</name>
    <message>
        <source>Choose one of your own editable books.</source>
        <translation>編集できるご自分のブックを選んでください。</translation>
    </message>
    <message>
        <source>This job&apos;s book is not one of your editable books, so it was not run.</source>
        <translation>このコンテンツ収集の取り込み先は編集できるブックではないため、実行しませんでした。</translation>
    </message>
</context>
<context>
    <name>AggregationSettingsPage</name>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Folvane X Content Aggregation Tool</source>
        <translation>Folvane X コンテンツ収集ツール</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>再読み込み</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>ログ</translation>
    </message>
    <message>
        <source>Click right top &quot;+&quot; button to add an aggregation configuration</source>
        <translation>右上の「＋」ボタンをタップしてコンテンツ収集を追加できます</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the selected item?</source>
        <translation>選択したアイテムを削除してもよろしいですか？</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>AggregationToolConfigDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Target Book</source>
        <translation>取り込み先のブック</translation>
    </message>
</context>
<context>
    <name>AggregationToolEntry</name>
    <message>
        <source>Content Aggregation Tool</source>
        <translation>コンテンツ収集ツール</translation>
    </message>
    <message>
        <source>Get Folvane X Content Aggregation Tool</source>
        <translation>Folvane X コンテンツ収集ツールを入手</translation>
    </message>
</context>
<context>
    <name>AggregationToolEntryDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Edit folder</source>
        <translation>フォルダの編集</translation>
    </message>
    <message>
        <source>Add folder</source>
        <translation>フォルダを追加</translation>
    </message>
    <message>
        <source>Source Folder</source>
        <translation>フォルダ</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>選択</translation>
    </message>
    <message>
        <source>Target Section</source>
        <translation>セクション</translation>
    </message>
    <message>
        <source>Not Specified</source>
        <translation>指定しない</translation>
    </message>
    <message>
        <source>Include subfolders</source>
        <translation>サブディレクトリ</translation>
    </message>
    <message>
        <source>Allow deletion</source>
        <translation>削除ファイルをブックに反映</translation>
    </message>
</context>
<context>
    <name>AggregationToolLogsDialog</name>
    <message>
        <source>Time</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>Source Folder</source>
        <translation>フォルダ</translation>
    </message>
    <message>
        <source>Book</source>
        <translation>ブック</translation>
    </message>
    <message>
        <source>Section</source>
        <translation>セクション</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Filter:</source>
        <translation>フィルター:</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>No logs</source>
        <translation>ログなし</translation>
    </message>
    <message>
        <source>Previous page</source>
        <translation>前のページ</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>次のページ</translation>
    </message>
</context>
<context>
    <name>AggregationToolNotice</name>
    <message>
        <source>No download address for the Content Aggregation Tool is set.</source>
        <translation>コンテンツ収集ツールのダウンロード先が設定されていません。</translation>
    </message>
    <message>
        <source>No web browser could be started. Open this address in a browser to download the Content Aggregation Tool: %1</source>
        <translation>Web ブラウザを起動できませんでした。コンテンツ収集ツールをダウンロードするには、次のアドレスをブラウザで開いてください: %1</translation>
    </message>
    <message>
        <source>Get Folvane X Content Aggregation Tool</source>
        <translation>Folvane X コンテンツ収集ツールを入手</translation>
    </message>
    <message>
        <source>Update Folvane X Content Aggregation Tool</source>
        <translation>Folvane X コンテンツ収集ツールをアップデート</translation>
    </message>
    <message>
        <source>To use this function, please click the button below to install the Content Aggregation Tool.</source>
        <translation>この機能を利用するために、以下のボタンをクリックしてコンテンツ収集ツールをインストールしてください。</translation>
    </message>
    <message>
        <source>You are running an old version of Content Aggregation Tool.</source>
        <translation>コンテンツ収集ツールの古いバージョンを使用しています。</translation>
    </message>
    <message>
        <source>To continue using this function, please click the button below to update your Content Aggregation Tool.</source>
        <translation>この機能を引き続き使用するために、以下のボタンをクリックしてコンテンツ収集ツールをアップデートしてください。</translation>
    </message>
    <message>
        <source>Download Content Aggregation Tool</source>
        <translation>コンテンツ収集ツールをダウンロード</translation>
    </message>
    <message>
        <source>Download the latest Content Aggregation Tool</source>
        <translation>最新コンテンツ収集ツールをダウンロード</translation>
    </message>
</context>
<context>
    <name>AggregationToolService</name>
    <message>
        <source>The Content Aggregation Tool&apos;s answer was cut short.</source>
        <translation>コンテンツ収集ツールの応答が途中で切れました。</translation>
    </message>
    <message>
        <source>The Content Aggregation Tool sent an answer that cannot be read.</source>
        <translation>コンテンツ収集ツールから読み取れない応答がありました。</translation>
    </message>
    <message>
        <source>The Content Aggregation Tool is not running on this computer.</source>
        <translation>このコンピューターでコンテンツ収集ツールが起動していません。</translation>
    </message>
    <message>
        <source>The Content Aggregation Tool&apos;s address is not valid.</source>
        <translation>コンテンツ収集ツールのアドレスが正しくありません。</translation>
    </message>
    <message>
        <source>The Content Aggregation Tool sent an answer that is too large.</source>
        <translation>コンテンツ収集ツールの応答が大きすぎます。</translation>
    </message>
    <message>
        <source>The Content Aggregation Tool did not answer in time.</source>
        <translation>コンテンツ収集ツールから時間内に応答がありませんでした。</translation>
    </message>
    <message>
        <source>The Content Aggregation Tool refused the request (status %1).</source>
        <translation>コンテンツ収集ツールが要求を拒否しました（ステータス %1）。</translation>
    </message>
    <message>
        <source>The job does not belong to the signed-in user.</source>
        <translation>このコンテンツ収集はサインイン中のユーザーのものではありません。</translation>
    </message>
    <message>
        <source>The program on the Content Aggregation Tool&apos;s port does not run under your account, so your sign-in was not sent to it.</source>
        <translation>コンテンツ収集ツールのポートで待ち受けているプログラムはあなたのアカウントで動作していないため、サインイン情報を送信しませんでした。</translation>
    </message>
</context>
<context>
    <name>AlertUtil</name>
    <message>
        <source>Alert</source>
        <translation>アラート</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>ApiService</name>
    <message>
        <source>The server refused the request (code %1).</source>
        <translation>サーバーが要求を拒否しました（コード %1）。</translation>
    </message>
    <message>
        <source>The server's reply could not be read.</source>
        <translation>サーバーの応答を読み取れませんでした。</translation>
    </message>
    <message>
        <source>The server did not answer as expected.</source>
        <translation>サーバーから正しい応答がありませんでした。</translation>
    </message>
    <message>
        <source>The maximum number of books that can be shared has been reached.</source>
        <translation>共有できるブックの上限に達しました。</translation>
    </message>
    <message>
        <source>Workgroups&apos;s disk usage will exceed to the limit.</source>
        <translation>ワークグループのディスク使用量が上限を超えます。</translation>
    </message>
    <message>
        <source>This link is not a workgroup link of the current server.</source>
        <translation>このリンクは現在のサーバーのワークグループのリンクではありません。</translation>
    </message>
    <message>
        <source>The server did not accept the request. Nothing was changed.</source>
        <translation>サーバーが要求を受け付けませんでした。何も変更されていません。</translation>
    </message>
    <message>
        <source>This is not a workgroup link.</source>
        <translation>ワークグループのリンクではありません。</translation>
    </message>
    <message>
        <source>You may not share this book this way.</source>
        <translation>この方法ではこのブックを共有できません。</translation>
    </message>
    <message>
        <source>The book or someone it is shared with was not found.</source>
        <translation>ブックまたは共有先のユーザーが見つかりません。</translation>
    </message>
    <message>
        <source>The sharing could not be saved. Nothing was changed; please try again.</source>
        <translation>共有を保存できませんでした。何も変更されていません。もう一度お試しください。</translation>
    </message>
    <message>
        <source>a record without a name</source>
        <translation>名前のない記録</translation>
    </message>
</context>
<context>
    <name>AppLocalizations</name>
    <message>
        <source>0 Item Selected</source>
        <translation>アイテムが選択されていません</translation>
    </message>
    <message numerus="yes">
        <source>%n Item(s) Selected</source>
        <translation>
            <numerusform>%n アイテムが選択されています</numerusform>
        </translation>
    </message>
    <message>
        <source>0 Book Selected</source>
        <translation>ブックが選択されていません</translation>
    </message>
    <message numerus="yes">
        <source>%n Book(s) Selected</source>
        <translation>
            <numerusform>%n ブックが選択されています</numerusform>
        </translation>
    </message>
    <message>
        <source>0 Section Selected</source>
        <translation>セクションが選択されていません</translation>
    </message>
    <message numerus="yes">
        <source>%n Section(s) Selected</source>
        <translation>
            <numerusform>%n セクションが選択されています</numerusform>
        </translation>
    </message>
    <message>
        <source>Copying… %1%</source>
        <translation>コピー中… %1%</translation>
    </message>
    <message>
        <source>Manually</source>
        <translation>手動</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名前順</translation>
    </message>
    <message>
        <source>Section Name</source>
        <translation>セクション名前順</translation>
    </message>
    <message>
        <source>Book Creation Date</source>
        <translation>ブック作成順</translation>
    </message>
    <message>
        <source>Section Creation Date</source>
        <translation>セクション作成順</translation>
    </message>
    <message>
        <source>Updated Date</source>
        <translation>更新日順</translation>
    </message>
    <message>
        <source>Book Size</source>
        <translation>ブックサイズ</translation>
    </message>
    <message>
        <source>Section Size</source>
        <translation>セクションサイズ</translation>
    </message>
    <message>
        <source>Fill in the blank</source>
        <translation>穴埋め</translation>
    </message>
    <message>
        <source>Sorting</source>
        <translation>並べ替え</translation>
    </message>
    <message>
        <source>Pin-Point</source>
        <translation>位置選択</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>接続</translation>
    </message>
    <message>
        <source>Select Picture</source>
        <translation>画像選択</translation>
    </message>
    <message>
        <source>Multiple Choice</source>
        <translation>選択</translation>
    </message>
    <message>
        <source>Text Area</source>
        <translation>フリーテキスト</translation>
    </message>
    <message>
        <source>10-Point Scale</source>
        <translation>10点評価の質問</translation>
    </message>
    <message>
        <source>Selective</source>
        <translation>選択質問</translation>
    </message>
</context>
<context>
    <name>AppStartup</name>
    <message>
        <source>No secure storage (keyring) is available on this desktop, so your sign-in is kept only until Folvane X closes. You will have to sign in again next time.</source>
        <translation>このデスクトップでは安全な保管場所(キーリング)を利用できないため、サインイン情報はFolvane Xを終了するまでしか保持されません。次回は再度サインインが必要です。</translation>
    </message>
    <message>
        <source>Folvane X could not start.</source>
        <translation>Folvane Xを起動できませんでした。</translation>
    </message>
    <message>
        <source>Sign-in will not be remembered</source>
        <translation>サインインは記憶されません</translation>
    </message>
</context>
<context>
    <name>AutoplayDialog</name>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>再生</translation>
    </message>
    <message>
        <source>Auto Play</source>
        <translation>自動再生</translation>
    </message>
    <message>
        <source>Please selection Sections to play automatically.
Triple click at right bottom area on screen to quit FullScreen mode. Press ESC key, if keyboard input is available</source>
        <translation>選択されたセクションを自動で再生します。
フルスクリーンモードを終了するには画面右下部分を3回タップするか、キーボードが利用できる場合にはESCキーを押してください。</translation>
    </message>
    <message>
        <source>No Playable Section in this Book.</source>
        <translation>このブックには再生可能なセクションがありません</translation>
    </message>
    <message>
        <source>Repeat Play</source>
        <translation>リピート再生</translation>
    </message>
    <message>
        <source>Set the same play duration for image sections</source>
        <translation>イメージセクションを同一時間で再生する</translation>
    </message>
    <message>
        <source>Play Duration</source>
        <translation>再生時間</translation>
    </message>
    <message>
        <source>sec</source>
        <translation>秒</translation>
    </message>
    <message>
        <source>Shorter</source>
        <translation>短く</translation>
    </message>
    <message>
        <source>Longer</source>
        <translation>長く</translation>
    </message>
    <message>
        <source>Select Play Sections</source>
        <translation>再生するセクションを選択してください</translation>
    </message>
    <message>
        <source>Deselect All</source>
        <translation>すべての選択を解除</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>すべてを選択</translation>
    </message>
</context>
<context>
    <name>BookCoverPreview</name>
    <message>
        <source>Title</source>
        <translation>タイトル</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>説明</translation>
    </message>
</context>
<context>
    <name>BookDeleteDialog</name>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Delete Book</source>
        <translation>ブックの削除</translation>
    </message>
    <message>
        <source>Target Book(s):</source>
        <translation>ブック：</translation>
    </message>
    <message>
        <source>To delete book(s), You need to type &apos;Delete&apos; in this field:</source>
        <translation>ブックを削除する場合は、この欄に &apos;削除&apos;と入力してください。</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>BookDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Editor</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>Cover</source>
        <translation>カバー</translation>
    </message>
    <message>
        <source>Photo Album</source>
        <translation>フォトアルバム</translation>
    </message>
    <message>
        <source>Default Cover</source>
        <translation>デフォルトカバー</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>タイトル</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>説明</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>The picture could not be used as a cover.</source>
        <translation>この画像はカバーに使用できません。</translation>
    </message>
</context>
<context>
    <name>BookDialogState</name>
    <message>
        <source>Title</source>
        <translation>タイトル</translation>
    </message>
    <message>
        <source> can not be empty!</source>
        <translation>を入力してください</translation>
    </message>
</context>
<context>
    <name>BookListCorePorts</name>
    <message>
        <source>Exporting…</source>
        <translation>エクスポート中…</translation>
    </message>
</context>
<context>
    <name>BookListView</name>
    <message>
        <source>Remove Download</source>
        <translation>クラウドのコンテンツを参照</translation>
    </message>
    <message>
        <source>Download Now</source>
        <translation>コンテンツをローカルに保存</translation>
    </message>
    <message>
        <source>This book currently exists locally. Do you need to remove it?</source>
        <translation>このブックのコンテンツは現在ローカル端末に存在します。クラウド参照にしますか?</translation>
    </message>
    <message>
        <source>The book currently exists in the cloud, do you need to download it locally?</source>
        <translation>このブックのコンテンツは現在クラウド上にあります。ローカル端末にダウンロードしますか?</translation>
    </message>
    <message>
        <source>To Cloud</source>
        <translation>クラウド参照</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>ダウンロード</translation>
    </message>
</context>
<context>
    <name>BookLogic</name>
    <message>
        <source>The server has not answered in time. Please try again later.</source>
        <translation>サーバーから時間内に応答がありませんでした。しばらくしてからもう一度お試しください。</translation>
    </message>
    <message>
        <source>This QR code holds neither an access code nor a workgroup link.</source>
        <translation>このQRコードはアクセスコードでもワークグループのリンクでもありません。</translation>
    </message>
    <message>
        <source>Your request to join the workgroup was sent.</source>
        <translation>ワークグループへの参加リクエストを送信しました。</translation>
    </message>
    <message>
        <source>Sign in to add an access code.</source>
        <translation>アクセスコードを追加するにはサインインしてください。</translation>
    </message>
    <message>
        <source>This access code is already in your account.</source>
        <translation>このアクセスコードはすでにアカウントに追加されています。</translation>
    </message>
    <message>
        <source>The access code could not be added.</source>
        <translation>アクセスコードを追加できませんでした。</translation>
    </message>
    <message>
        <source>The access code was added.</source>
        <translation>アクセスコードを追加しました。</translation>
    </message>
</context>
<context>
    <name>BookPage</name>
    <message>
        <source>Menu</source>
        <translation>メニュー</translation>
    </message>
    <message>
        <source>Folvane</source>
        <translation>フォルヴェイン</translation>
    </message>
    <message>
        <source>Create New Book</source>
        <translation>新規ブックの追加</translation>
    </message>
    <message>
        <source>Import Book</source>
        <translation>FolvaneXブック(.fvx)のインポート</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>Sort</source>
        <translation>並べ替え</translation>
    </message>
    <message>
        <source>Bookmarks</source>
        <translation>ブックマーク</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>Reorder Mode</source>
        <translation>並べ替え</translation>
    </message>
    <message>
        <source>List View</source>
        <translation>リスト表示</translation>
    </message>
    <message>
        <source>More</source>
        <translation>その他</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>検索</translation>
    </message>
    <message>
        <source>Smaller</source>
        <translation>小さく</translation>
    </message>
    <message>
        <source>Larger</source>
        <translation>大きく</translation>
    </message>
    <message>
        <source>All</source>
        <translation>すべてのブック</translation>
    </message>
    <message>
        <source>Home Workgroup</source>
        <translation>マイワークグループ</translation>
    </message>
    <message>
        <source>Grid View</source>
        <translation>グリッド表示</translation>
    </message>
    <message>
        <source>The book list is empty.</source>
        <translation>ブックリストが空です。</translation>
    </message>
    <message>
        <source>Click the &quot;+&quot; button to create your first Book!
Then you can add various files you need.</source>
        <translation>「+」ボタンをクリックして最初のBookを作成してください！
その後、必要な様々なファイルを追加できます。</translation>
    </message>
    <message>
        <source>Book size</source>
        <translation>ブックサイズ</translation>
    </message>
    <message>
        <source>Please pick a QBZ or FQZ or FVZ or FVX file</source>
        <translation>QBZファイル, FQZファイル, FVZファイルまたはFVXファイルを選択してください</translation>
    </message>
    <message>
        <source>Saved In : </source>
        <translation>保存先 : </translation>
    </message>
    <message>
        <source>Scan QR Code</source>
        <translation>QRコードをスキャン</translation>
    </message>
</context>
<context>
    <name>BookService</name>
    <message>
        <source>Copy Of%1</source>
        <translation>%1のコピー</translation>
    </message>
</context>
<context>
    <name>BookTileDelegate</name>
    <message>
        <source>Title</source>
        <translation>タイトル</translation>
    </message>
    <message>
        <source>%s Min</source>
        <translation>%s 分</translation>
    </message>
    <message>
        <source>Revision number</source>
        <translation>リビジョン番号</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>クエスチョン</translation>
    </message>
    <message>
        <source>EXAMINATION</source>
        <translation>試験</translation>
    </message>
    <message>
        <source>QUESTIONNAIRE</source>
        <translation>アンケート</translation>
    </message>
    <message>
        <source>From</source>
        <translation>共有開始</translation>
    </message>
    <message>
        <source>UPDATE</source>
        <translation>アップデート</translation>
    </message>
    <message>
        <source>NEW</source>
        <translation>新着</translation>
    </message>
    <message>
        <source>Read Only</source>
        <translation>閲覧のみ</translation>
    </message>
</context>
<context>
    <name>BookmarkDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Edit Bookmark</source>
        <translation>ブックマークの編集</translation>
    </message>
    <message>
        <source>Bookmark</source>
        <translation>ブックマーク</translation>
    </message>
    <message>
        <source>Use custom Label name</source>
        <translation>カスタムラベル名を使う</translation>
    </message>
</context>
<context>
    <name>BookmarkListDialog</name>
    <message>
        <source>Remove All</source>
        <translation>すべて削除</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Bookmarks</source>
        <translation>ブックマーク</translation>
    </message>
    <message>
        <source>SECTION</source>
        <translation>セクション</translation>
    </message>
    <message>
        <source>Remove All Bookmarks</source>
        <translation>すべてののブックマークを削除</translation>
    </message>
    <message>
        <source>Do you want to remove all bookmarks?</source>
        <translation>すべてのブックマークを削除しますか?</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>BurgerMenu</name>
    <message>
        <source>Login</source>
        <translation>ログイン</translation>
    </message>
    <message>
        <source>Folvane</source>
        <translation>フォルヴェイン</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>メッセージ</translation>
    </message>
    <message>
        <source>Sharing</source>
        <translation>共有</translation>
    </message>
    <message>
        <source>Access Code</source>
        <translation>アクセスコード</translation>
    </message>
    <message>
        <source>Workgroup</source>
        <translation>ワークグループ</translation>
    </message>
    <message>
        <source>Account Management</source>
        <translation>アカウント管理</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Question Studio</source>
        <translation>クエスチョン スタジオ</translation>
    </message>
    <message>
        <source>Feedback</source>
        <translation>フィードバック</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Folvane Xについて</translation>
    </message>
</context>
<context>
    <name>ChangePasswordDialog</name>
    <message>
        <source>Change Password</source>
        <translation>パスワードの変更</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>パスワード</translation>
    </message>
    <message>
        <source>New Password</source>
        <translation>新しいパスワード</translation>
    </message>
    <message>
        <source>Verify Password</source>
        <translation>新しいパスワード(確認)</translation>
    </message>
    <message>
        <source>The new password must have a minimum of8 characters</source>
        <translation>新しいパスワードは8以上の文字数が必要です</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
</context>
<context>
    <name>ChangePasswordModel</name>
    <message>
        <source>Password Error</source>
        <translation>パスワードエラー</translation>
    </message>
    <message>
        <source>New Password Error</source>
        <translation>新しいパスワードエラー</translation>
    </message>
    <message>
        <source>Verify Password Error</source>
        <translation>パスワードが一致しません</translation>
    </message>
</context>
<context>
    <name>ColourWheel</name>
    <message>
        <source>Custom</source>
        <translation>カスタム</translation>
    </message>
</context>
<context>
    <name>CommonAlertDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>CommonAppBar</name>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Unselect all</source>
        <translation>全選択解除</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>全選択</translation>
    </message>
</context>
<context>
    <name>CommonAppBarModel</name>
    <message>
        <source>Reorder Sections</source>
        <translation>セクションの並べ替え</translation>
    </message>
    <message>
        <source>Reorder Items</source>
        <translation>アイテムの並べ替え</translation>
    </message>
    <message>
        <source>Reorder Books</source>
        <translation>ブックの並べ替え</translation>
    </message>
</context>
<context>
    <name>ConfirmUpdateRevisionDialog</name>
    <message>
        <source>Increment the revision number of the question book?</source>
        <translation>クエスチョンブックのリビジョン番号を増やしますか?</translation>
    </message>
    <message>
        <source>If the revision number is the same, it will be treated as the same question book.</source>
        <translation>リビジョン番号が同じなら同一のクエスチョンブックとして扱われます</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>DatePickerDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>DeepLinkHandler</name>
    <message>
        <source>Unknown server</source>
        <translation>不明なサーバー</translation>
    </message>
    <message>
        <source>This link signs in at &quot;%1&quot;, which is not a known Folvane X server. Continue only if you trust it.</source>
        <translation>このリンクは既知のFolvane Xサーバーではない「%1」でサインインします。信頼できる場合のみ続けてください。</translation>
    </message>
    <message>
        <source>Please confirm you want to join that Workgroup.</source>
        <translation>そのワークグループに参加してもよろしいですか?</translation>
    </message>
    <message>
        <source>Do you want to logout and sign up with this Invitation Code?</source>
        <translation>現在のアカウントをログアウトして
招待コードを使ってサインインしますか?</translation>
    </message>
    <message>
        <source>Sign in to add an access code.</source>
        <translation>アクセスコードを追加するにはサインインしてください。</translation>
    </message>
    <message>
        <source>The link holds no valid access code.</source>
        <translation>リンクに有効なアクセスコードがありません。</translation>
    </message>
    <message>
        <source>Access Code</source>
        <translation>アクセスコード</translation>
    </message>
    <message>
        <source>Add the access code &quot;%1&quot; to your account?</source>
        <translation>アクセスコード「%1」をアカウントに追加しますか?</translation>
    </message>
    <message>
        <source>The user &apos;%1&apos; is invited by Invitation Code.</source>
        <translation>%1
宛てに招待コードが届いています</translation>
    </message>
</context>
<context>
    <name>DeleteWorkgroupDialog</name>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>If you delete, all of member data will be delete in this workgroup. Do you want to delete this Workgroup ?</source>
        <translation>削除すると、このワークグループのメンバーデータはすべて削除されます。このワークグループを削除しますか?</translation>
    </message>
    <message>
        <source>Workgroup Name</source>
        <translation>ワークグループ名</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
</context>
<context>
    <name>DialogPickers</name>
    <message>
        <source>Files</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Pictures</source>
        <translation>画像</translation>
    </message>
</context>
<context>
    <name>EditBottomPage</name>
    <message>
        <source>Editor</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>複製</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>コピー</translation>
    </message>
    <message>
        <source>Sharing</source>
        <translation>共有</translation>
    </message>
    <message>
        <source>Mapping View</source>
        <translation>マップビュー</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>書き出し</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>詳細</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
</context>
<context>
    <name>EditorMediaControl</name>
    <message>
        <source>Select a Movie or Image file.</source>
        <translation>映像または画像ファイルを選択します</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Unsupport %1</source>
        <translation>未対応 %1</translation>
    </message>
</context>
<context>
    <name>ExecDialogs</name>
    <message>
        <source>The result has not been sent yet.
If you exit now, it will not be sent and your answers will be lost.</source>
        <translation>回答結果はまだ送信されていません。
今終了すると回答結果は送信されず、回答内容は失われます。</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>EXAMINATION</source>
        <translation>試験</translation>
    </message>
    <message>
        <source>QUESTIONNAIRE</source>
        <translation>アンケート</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>スキップ</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>アラート</translation>
    </message>
    <message>
        <source>No answer specified.</source>
        <translation>答えが指定されていません</translation>
    </message>
    <message>
        <source>Please answer.</source>
        <translation>回答をお願いします</translation>
    </message>
    <message>
        <source>Do you want to skip this question? 
The skipped question will be incorrect.</source>
        <translation>この設問をスキップしますか？ 
スキップした設問は不正解となります。</translation>
    </message>
    <message>
        <source>Do you want to pause the %1?</source>
        <translation>%1を中断しますか?</translation>
    </message>
    <message>
        <source>Your answers up to this point will be saved
and you can resume later</source>
        <translation>ここまでの回答内容は保存され
あとで再開できます</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>続ける</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>中断</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>中止</translation>
    </message>
    <message>
        <source>Do you want to abort the %1?</source>
        <translation>%1を中止しますか?</translation>
    </message>
    <message>
        <source>Your answers up to this point will be lost</source>
        <translation>ここまでの回答内容は失われます</translation>
    </message>
    <message>
        <source>Do you want to exit the %1?</source>
        <translation>%1を終了しますか？?</translation>
    </message>
    <message>
        <source>&apos;Pause&apos; will save your answer content. You can
resume later.
If you &apos;Abort&apos;, your answer content will be lost.</source>
        <translation>&apos;中断&apos;は回答内容を保存します。あとで
再開できます。
&apos;中止&apos;すると回答内容は失われます。</translation>
    </message>
    <message>
        <source>The answer result could not be sent to the server. 
It will be sent at the next time of synchronization with the server.</source>
        <translation>回答結果をサーバーに送信できませんでした。
今回の回答結果は次回サーバー同期時に送信されます。</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>The answer result could not be sent to the server, and it could not be kept for a later sending:
%1</source>
        <translation>回答結果をサーバーに送信できず、後で送信するための保存もできませんでした:
%1</translation>
    </message>
    <message>
        <source>The answer result was sent or kept for a later sending, but the book&apos;s state could not be saved on this computer:
%1</source>
        <translation>回答結果は送信または後で送信するために保存されましたが、問題集の状態をこのコンピューターに保存できませんでした:
%1</translation>
    </message>
    <message>
        <source>The answer result could not be sent:
%1
Press Done to try again.</source>
        <translation>回答結果を送信できませんでした:
%1
もう一度完了を押してください。</translation>
    </message>
</context>
<context>
    <name>ExecFreeTextQuestionsPage</name>
    <message>
        <source>Enter your answer</source>
        <translation>回答を入力してください</translation>
    </message>
</context>
<context>
    <name>ExecQuestionContentFileWidget</name>
    <message>
        <source>Enlarge</source>
        <translation>拡大</translation>
    </message>
</context>
<context>
    <name>ExecQuestionsPage</name>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Thank you for your Participation!</source>
        <translation>回答ありがとうございます。</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>%1 Min</source>
        <translation>%1 分</translation>
    </message>
    <message>
        <source>Total Points</source>
        <translation>合計点</translation>
    </message>
    <message>
        <source>%1 Pt</source>
        <translation>%1 Pt</translation>
    </message>
    <message>
        <source> Pt</source>
        <translation> Pt</translation>
    </message>
</context>
<context>
    <name>ExecScaleQuestionsPage</name>
    <message>
        <source>1 is the lowest and 10 is the highest.</source>
        <translation>1が最低評価で、10が最高評価です。</translation>
    </message>
</context>
<context>
    <name>ExecSelectiveQuestionsPage</name>
    <message>
        <source>Please select</source>
        <translation>選択してください</translation>
    </message>
</context>
<context>
    <name>ExecUnavailableQuestionsPage</name>
    <message>
        <source>This kind of question cannot be answered in this version. Press Next to go on; the question counts as skipped.</source>
        <translation>この種類の設問はこのバージョンでは回答できません。「次へ」で先に進みます。この設問はスキップ扱いになります。</translation>
    </message>
</context>
<context>
    <name>ExitCodeDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Exit Code</source>
        <translation>解除コード</translation>
    </message>
    <message>
        <source>Please enter Exit code</source>
        <translation>解除コードを入力してください</translation>
    </message>
</context>
<context>
    <name>ExitCodeWidget</name>
    <message>
        <source>Exit Code</source>
        <translation>解除コード</translation>
    </message>
</context>
<context>
    <name>ExpandExecQuestionContentFileWidget</name>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
</context>
<context>
    <name>ExportQuestionsDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Select questions</source>
        <translation>書き出す設問を選択</translation>
    </message>
    <message>
        <source>Search Questions</source>
        <translation>設問の検索</translation>
    </message>
</context>
<context>
    <name>ExportQuestionsLogic</name>
    <message>
        <source>The questions could not be exported.</source>
        <translation>設問を書き出せませんでした</translation>
    </message>
    <message>
        <source>Unselect all</source>
        <translation>全選択解除</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>全選択</translation>
    </message>
</context>
<context>
    <name>ExportResult</name>
    <message>
        <source>Wrong Path</source>
        <translation>Wrong Path</translation>
    </message>
    <message>
        <source>Could not export: %1</source>
        <translation>書き出せませんでした: %1</translation>
    </message>
</context>
<context>
    <name>FeedbackDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>送信</translation>
    </message>
    <message>
        <source>Feedback</source>
        <translation>フィードバック</translation>
    </message>
    <message>
        <source>Please send us your comments on Folvane X</source>
        <translation>あなたの声をお聞かせください</translation>
    </message>
    <message>
        <source> Thank you for using Folvane X.
 Your comments, enhancement suggestions, and problem reports will help us improve this product.
 This form submits your comments, device type and OS version without any personal information.
 We can not respond to every comment.</source>
        <translation> Folvane X をご利用いただきまことにありがとうございます
 今後の製品改善に役立てるため本製品に関するご意見・ご要望・不具合報告等お寄せください
 個人を特定するような情報は送信されません(本文、端末機種、OSバージョンを送信します)
 不具合を見つけられた方は、連絡先のメールアドレスを記入いただければ、ご連絡を差し上げます
* 上記以外、送信されたご意見には個別には返答いたしません。あらかじめご了承ください</translation>
    </message>
    <message>
        <source>We appreciate your feedback with your help, we will continue to improve our product.</source>
        <translation>お寄せいただいたご意見は今後の製品改善に役立たさせていただきます。ありがとうございました。</translation>
    </message>
    <message>
        <source>Thank you for your comments.</source>
        <translation>ご協力ありがとうございました</translation>
    </message>
    <message>
        <source>Failed to send feedback.</source>
        <translation>送信できませんでした</translation>
    </message>
</context>
<context>
    <name>FileDownloadProgress</name>
    <message>
        <source>The file could not be downloaded.</source>
        <translation>ファイルをダウンロードできませんでした。</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>再試行</translation>
    </message>
</context>
<context>
    <name>FilePicking</name>
    <message>
        <source>Not added, this kind of file cannot be added here: %1</source>
        <translation>この種類のファイルはここに追加できないため、追加しませんでした: %1</translation>
    </message>
</context>
<context>
    <name>FileViewer</name>
    <message>
        <source>Full screen</source>
        <translation>フルスクリーン</translation>
    </message>
    <message>
        <source>Triple tap here to exit fullscreen</source>
        <translation>フルスクリーンを終了するには、ここをトリプルタップしてください</translation>
    </message>
    <message>
        <source>Laser pointer</source>
        <translation>レーザーポインター</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
</context>
<context>
    <name>FillBlankEditor</name>
    <message>
        <source>Correct answer for question %1 is not set</source>
        <translation>設問%1の正解が設定されていません</translation>
    </message>
    <message>
        <source>%1 is not found in the question</source>
        <translation>設問に%1が見つかりません</translation>
    </message>
</context>
<context>
    <name>HeadlineDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>New Headline</source>
        <translation>新しい見出し</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>タイトル</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>説明</translation>
    </message>
    <message>
        <source> can not be empty!</source>
        <translation>を入力してください</translation>
    </message>
</context>
<context>
    <name>ImageViewerPage</name>
    <message>
        <source>This picture cannot be shown.</source>
        <translation>この画像は表示できません。</translation>
    </message>
    <message>
        <source>This picture is too large to show: %1 × %2 pixels.</source>
        <translation>この画像は大きすぎるため表示できません（%1 × %2 ピクセル）。</translation>
    </message>
</context>
<context>
    <name>ImportByBookLogic</name>
    <message>
        <source>import</source>
        <translation>読み込み</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>スキップ</translation>
    </message>
    <message>
        <source>all import</source>
        <translation>すべて読み込み</translation>
    </message>
    <message>
        <source>all skip</source>
        <translation>すべてスキップ</translation>
    </message>
    <message>
        <source>Import the questions in the selected books.</source>
        <translation>選択したブックの設問を読み込みます</translation>
    </message>
</context>
<context>
    <name>ImportChoiceDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Import questions</source>
        <translation>設問の読み込み</translation>
    </message>
</context>
<context>
    <name>ImportChoiceLogic</name>
    <message>
        <source>Read %i questions</source>
        <translation>設問を %i 問読み込みました</translation>
    </message>
    <message>
        <source>Read %i question books</source>
        <translation>ブックを %i 読み込みました</translation>
    </message>
    <message>
        <source>The following %i question already exists. 
Please select the operation for each question.</source>
        <translation>次の %i 問は既に存在しています。
それぞれの設問に対する操作を選択してください。</translation>
    </message>
    <message>
        <source>Failed to import File</source>
        <translation>読み込めませんでした</translation>
    </message>
    <message>
        <source>New</source>
        <translation>新しい</translation>
    </message>
    <message>
        <source>Old</source>
        <translation>古い</translation>
    </message>
    <message>
        <source>overwrite</source>
        <translation>上書き</translation>
    </message>
    <message>
        <source>copy</source>
        <translation>コピー</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>スキップ</translation>
    </message>
    <message>
        <source>all overwrite</source>
        <translation>すべて上書き</translation>
    </message>
    <message>
        <source>all copy</source>
        <translation>すべてコピー</translation>
    </message>
    <message>
        <source>all skip</source>
        <translation>すべてスキップ</translation>
    </message>
</context>
<context>
    <name>ImportCountDialog</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ImportFileDialog</name>
    <message>
        <source>Importing…</source>
        <translation>インポート中…</translation>
    </message>
    <message>
        <source>Question List</source>
        <translation>Question List</translation>
    </message>
    <message>
        <source>Import Book</source>
        <translation>FolvaneXブック(.fvx)のインポート</translation>
    </message>
    <message>
        <source>Cancel Import</source>
        <translation>インポートを中止</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
</context>
<context>
    <name>InfoDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>詳細</translation>
    </message>
    <message>
        <source>QR Code</source>
        <translation>QRコード</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>コピー</translation>
    </message>
    <message>
        <source>Universal Link</source>
        <translation>ユニバーサルリンク</translation>
    </message>
    <message>
        <source>File Type</source>
        <translation>ファイルタイプ</translation>
    </message>
    <message>
        <source>Access Code</source>
        <translation>アクセスコード</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>書き出し</translation>
    </message>
    <message>
        <source>Created Date</source>
        <translation>作成日</translation>
    </message>
    <message>
        <source>Update Date</source>
        <translation>更新日</translation>
    </message>
    <message>
        <source>Creator</source>
        <translation>作成者</translation>
    </message>
    <message>
        <source>Sync</source>
        <translation>同期</translation>
    </message>
    <message>
        <source>Sync to coordinator</source>
        <translation>サーバーに同期</translation>
    </message>
    <message>
        <source>Consistency Check</source>
        <translation>整合性チェック</translation>
    </message>
    <message>
        <source>Book&apos;s URL QR Code</source>
        <translation>ブックのURL QRコード</translation>
    </message>
    <message>
        <source>Sync the book to server side</source>
        <translation>%1 に同期</translation>
    </message>
</context>
<context>
    <name>InfoDialogState</name>
    <message>
        <source>Book</source>
        <translation>ブック</translation>
    </message>
    <message>
        <source>SECTION</source>
        <translation>セクション</translation>
    </message>
    <message>
        <source>QuestionBook</source>
        <translation>クエスチョンブック</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>情報</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>サイズ</translation>
    </message>
    <message>
        <source>section</source>
        <translation>セクション</translation>
    </message>
    <message>
        <source>question</source>
        <translation>クエスチョン</translation>
    </message>
    <message>
        <source>file</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>sections</source>
        <translation>セクション</translation>
    </message>
    <message numerus="yes">
        <source>question(s)</source>
        <translation>
            <numerusform>クエスチョン</numerusform>
        </translation>
    </message>
    <message>
        <source>files</source>
        <translation>ファイル</translation>
    </message>
    <message>
        <source>Allow export</source>
        <translation>書き出し許可</translation>
    </message>
    <message>
        <source>Prohibit to export</source>
        <translation>書き出し禁止</translation>
    </message>
    <message>
        <source>Number of %1:</source>
        <translation>%1の数:</translation>
    </message>
</context>
<context>
    <name>InputDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
</context>
<context>
    <name>InvitationDialog</name>
    <message>
        <source>Invitation Code</source>
        <translation>招待コードを使う</translation>
    </message>
    <message>
        <source>Enter the Invitation code sent to your email.</source>
        <translation>メールで送られてきた招待コードを入力してください</translation>
    </message>
</context>
<context>
    <name>InviteUserDialog</name>
    <message>
        <source>Invite User To Join Workgroup</source>
        <translation>ユーザーをワークグループに招待する</translation>
    </message>
    <message>
        <source>Please enter the email account.</source>
        <translation>メールアカウントを入力してください</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Invite</source>
        <translation>招待</translation>
    </message>
</context>
<context>
    <name>ItemPage</name>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>Reorder</source>
        <translation>並べ替え</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Add Headline</source>
        <translation>見出しの追加</translation>
    </message>
    <message>
        <source>Import File</source>
        <translation>ファイルの読み込み</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>名前の変更</translation>
    </message>
    <message>
        <source>Saved In : </source>
        <translation>保存先 : </translation>
    </message>
    <message>
        <source>Are you sure you want to delete the selected items?</source>
        <translation>選択した項目を削除しますか?</translation>
    </message>
    <message>
        <source>Data not found</source>
        <translation>Data not found</translation>
    </message>
</context>
<context>
    <name>ItemPreviewPage</name>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
</context>
<context>
    <name>ItemTileDelegate</name>
    <message>
        <source>Insert Headline or Add file in this place.</source>
        <translation>ここに見出しやファイルを追加する</translation>
    </message>
</context>
<context>
    <name>JobListView</name>
    <message>
        <source>Every 5 Mins</source>
        <translation>5分</translation>
    </message>
    <message>
        <source>Every 10 Mins</source>
        <translation>10分</translation>
    </message>
    <message>
        <source>Every 30 Mins</source>
        <translation>30分</translation>
    </message>
    <message>
        <source>Every 1 Hour</source>
        <translation>1時間</translation>
    </message>
    <message>
        <source>Every 24 Hour</source>
        <translation>24時間</translation>
    </message>
    <message>
        <source>Every %1 Mins</source>
        <translation>%1分</translation>
    </message>
    <message>
        <source>Polling schedule</source>
        <translation>収集実行間隔</translation>
    </message>
</context>
<context>
    <name>LicencePage</name>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Licenses</source>
        <translation>ライセンス</translation>
    </message>
    <message>
        <source>Powered by Qt</source>
        <translation>Qt で構築</translation>
    </message>
</context>
<context>
    <name>LoginDialog</name>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Device ID</source>
        <translation>デバイス ID</translation>
    </message>
    <message>
        <source>App need login first.</source>
        <translation>ご利用にはログインが必要です</translation>
    </message>
    <message>
        <source>By signing up you confirm that you accept: </source>
        <translation>以下の内容を確認し同意します: </translation>
    </message>
    <message>
        <source>Terms of Service</source>
        <translation>利用規約</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>プライバシーポリシー</translation>
    </message>
    <message>
        <source>First Name</source>
        <translation>名</translation>
    </message>
    <message>
        <source>Last Name</source>
        <translation>姓</translation>
    </message>
    <message>
        <source>Email Address</source>
        <translation>メールアドレス</translation>
    </message>
    <message>
        <source>Your Dedicated Server name</source>
        <translation>専用サーバー名</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>アカウント名</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>パスワード</translation>
    </message>
    <message>
        <source>We will send you an email with further instruction to reset your password.</source>
        <translation>パスワードを再設定するための詳しい手順を記載したメールをお送りします</translation>
    </message>
    <message>
        <source>Password Error</source>
        <translation>パスワードエラー</translation>
    </message>
    <message>
        <source>Forgot Password</source>
        <translation>パスワードをお忘れの方はこちら</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>ログイン</translation>
    </message>
    <message>
        <source>Or</source>
        <translation>または</translation>
    </message>
    <message>
        <source>Invitation Code</source>
        <translation>招待コードを使う</translation>
    </message>
    <message>
        <source>For Dedicate Server&apos;s User</source>
        <translation>専用サーバー契約の方</translation>
    </message>
    <message>
        <source>Don’t have account? </source>
        <translation>アカウントをお持ちでない方は</translation>
    </message>
    <message>
        <source>Sign up now</source>
        <translation>こちらからサインアップ</translation>
    </message>
    <message>
        <source>Continue with Email</source>
        <translation>メールで続ける</translation>
    </message>
    <message>
        <source>Already have an account? </source>
        <translation>既にアカウントをお持ちの方は</translation>
    </message>
    <message>
        <source>Login here</source>
        <translation>こちらからログイン</translation>
    </message>
    <message>
        <source>Sign Up</source>
        <translation>サインアップ</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>送信</translation>
    </message>
    <message>
        <source>Enter the verification code sent to your email.</source>
        <translation>メールで送られてきた認証コードを入力してください</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>認証する</translation>
    </message>
    <message>
        <source>Resent Code</source>
        <translation>招待コードを再送</translation>
    </message>
    <message>
        <source>Didn&apos;t get verification code ? </source>
        <translation>認証コードを取得できなかったとき</translation>
    </message>
    <message>
        <source>New Password</source>
        <translation>新しいパスワード</translation>
    </message>
    <message>
        <source>Verify Password</source>
        <translation>新しいパスワード(確認)</translation>
    </message>
    <message>
        <source>Change password at first time.</source>
        <translation>最初のログイン時にパスワードを変更する</translation>
    </message>
    <message>
        <source>Reset Password</source>
        <translation>パスワードをリセット</translation>
    </message>
    <message>
        <source>Dev</source>
        <translation>Dev</translation>
    </message>
</context>
<context>
    <name>ManagedUserItem</name>
    <message>
        <source>Reject</source>
        <translation>辞退する</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>参加する</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Resend</source>
        <translation>再送</translation>
    </message>
    <message>
        <source>Request Invite</source>
        <translation>招待をリクエストする</translation>
    </message>
    <message>
        <source>Leave the workgroup</source>
        <translation>ワークグループから退出</translation>
    </message>
    <message>
        <source>Remove the member</source>
        <translation>メンバーを削除</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Sure to reject</source>
        <translation>辞退しますか : </translation>
    </message>
    <message>
        <source>management</source>
        <translation>管理</translation>
    </message>
    <message>
        <source>Leave this workgroup?</source>
        <translation>このワークグループから退出しますか？</translation>
    </message>
    <message>
        <source>Remove %1 from the workgroup?</source>
        <translation>%1 をワークグループから削除しますか？</translation>
    </message>
</context>
<context>
    <name>MapCanvas</name>
    <message>
        <source>Exit Area</source>
        <translation>解除エリア</translation>
    </message>
</context>
<context>
    <name>MapViewConfigPage</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Clear Mapping Image View</source>
        <translation>マップビューの設定をクリア</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Mapping View</source>
        <translation>マップビュー</translation>
    </message>
    <message>
        <source>Exit Area (Tap 3 times and enter password to exit)</source>
        <translation>解除エリアを3回タップし、コードを入力して終了します</translation>
    </message>
    <message>
        <source>Background</source>
        <translation>背景</translation>
    </message>
    <message>
        <source>Photo Album</source>
        <translation>フォトアルバム</translation>
    </message>
    <message>
        <source>Enlarge</source>
        <translation>拡大</translation>
    </message>
    <message>
        <source>Add Area</source>
        <translation>エリア追加</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>プレビュー</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>色</translation>
    </message>
    <message>
        <source>Section</source>
        <translation>セクション</translation>
    </message>
    <message>
        <source>Display Title</source>
        <translation>タイトルを表示</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Clear all Mapping Image View configuration</source>
        <translation>マップビューの設定をすべてクリアします</translation>
    </message>
    <message>
        <source>Please set exit code</source>
        <translation>解除コードを設定してください</translation>
    </message>
    <message>
        <source>Please select section for area</source>
        <translation>エリアに設定するセクションを選択してください</translation>
    </message>
    <message>
        <source>Default Background</source>
        <translation>Default Background</translation>
    </message>
</context>
<context>
    <name>MapViewPage</name>
    <message>
        <source>Book List</source>
        <translation>ブック一覧</translation>
    </message>
    <message>
        <source>Sections</source>
        <translation>セクション</translation>
    </message>
    <message>
        <source>This map view cannot be shown: its background picture is missing.</source>
        <translation>背景画像がないため、このマップビューを表示できません。</translation>
    </message>
</context>
<context>
    <name>MapViewSaver</name>
    <message>
        <source>The chosen picture is no longer there. Please choose the background again.</source>
        <translation>選択した画像が見つかりません。背景をもう一度選択してください。</translation>
    </message>
</context>
<context>
    <name>MappingViewItemDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
</context>
<context>
    <name>MessagesPage</name>
    <message>
        <source>The messages could not be loaded: %1</source>
        <translation>メッセージを読み込めませんでした: %1</translation>
    </message>
    <message>
        <source>Workgroup: %1</source>
        <translation>ワークグループ: %1</translation>
    </message>
    <message>
        <source>Are you sure you want to delete the selected message from server?</source>
        <translation>選択したメッセージをサーバーから削除してもよろしいですか？</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>メッセージ</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>送信</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>メニュー</translation>
    </message>
    <message>
        <source>Search message</source>
        <translation>メッセージの検索</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Create message</source>
        <translation>メッセージ作成</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>No messages</source>
        <translation>メッセージはありません</translation>
    </message>
    <message>
        <source>To:</source>
        <translation>宛先:</translation>
    </message>
    <message>
        <source>Search group</source>
        <translation>グループの検索</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>グループ</translation>
    </message>
    <message>
        <source>Title:</source>
        <translation>件名:</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>件名</translation>
    </message>
    <message>
        <source>Content</source>
        <translation>内容</translation>
    </message>
    <message>
        <source>From:</source>
        <translation>差出人:</translation>
    </message>
    <message>
        <source>Failed to delete message.
%1</source>
        <translation>サーバーのメッセージの削除に失敗しました。
%1</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Delete draft</source>
        <translation>下書きを破棄</translation>
    </message>
    <message>
        <source>Save draft</source>
        <translation>下書きを保存</translation>
    </message>
    <message>
        <source>Failed to send message.
%1</source>
        <translation>メッセージの送信に失敗しました。
%1</translation>
    </message>
</context>
<context>
    <name>NavigationControls</name>
    <message>
        <source>Open in browser</source>
        <translation>ブラウザで開く</translation>
    </message>
    <message>
        <source>Home page</source>
        <translation>ホームページ</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>進む</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>再読み込み</translation>
    </message>
</context>
<context>
    <name>OfficeWithoutPreviewView</name>
    <message>
        <source>Open with the system&apos;s application</source>
        <translation>システムのアプリケーションで開く</translation>
    </message>
    <message>
        <source>No document preview service is set, so this document cannot be shown here.</source>
        <translation>文書のプレビューサービスが設定されていないため、この文書はここに表示できません。</translation>
    </message>
    <message>
        <source>No application on this computer could open this document.</source>
        <translation>このコンピューターにはこの文書を開けるアプリケーションがありません。</translation>
    </message>
</context>
<context>
    <name>OrderAnswerRow</name>
    <message>
        <source>Drag the handle, or press Alt+Up or Alt+Down, to move the item</source>
        <translation>ハンドルをドラッグするか、Alt+↑ または Alt+↓ を押して項目を移動します</translation>
    </message>
</context>
<context>
    <name>PdfNavigationControls</name>
    <message>
        <source>Page thumbnails</source>
        <translation>ページのサムネイル</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>フルスクリーン</translation>
    </message>
    <message>
        <source>Previous page</source>
        <translation>前のページ</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>次のページ</translation>
    </message>
    <message>
        <source>Page %1 / %2</source>
        <translation>%1 / %2 ページ</translation>
    </message>
</context>
<context>
    <name>PermissionItem</name>
    <message>
        <source>View</source>
        <translation>閲覧</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>複製</translation>
    </message>
</context>
<context>
    <name>PlaceholderPage</name>
    <message>
        <source>Menu</source>
        <translation>メニュー</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
</context>
<context>
    <name>PointPictureView</name>
    <message>
        <source>Tap to choose a picture.</source>
        <translation>タップして画像を選択してください</translation>
    </message>
</context>
<context>
    <name>PointPin</name>
    <message>
        <source>Selected</source>
        <translation>選択済み</translation>
    </message>
</context>
<context>
    <name>ProfileDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>プロファイル</translation>
    </message>
    <message>
        <source>Choose Photo</source>
        <translation>写真を選択</translation>
    </message>
    <message>
        <source>First Name</source>
        <translation>名</translation>
    </message>
    <message>
        <source>Last Name</source>
        <translation>姓</translation>
    </message>
    <message>
        <source>Change Password</source>
        <translation>パスワードの変更</translation>
    </message>
    <message>
        <source>Show Folvane X help book</source>
        <translation>Folvane Xヘルプブックを表示</translation>
    </message>
    <message>
        <source>WALLPAPER</source>
        <translation>壁紙</translation>
    </message>
    <message>
        <source>No Wallpaper</source>
        <translation>設定しない</translation>
    </message>
    <message>
        <source>Use Photos</source>
        <translation>写真を使う</translation>
    </message>
</context>
<context>
    <name>ProfileModel</name>
    <message>
        <source>The wallpaper could not be saved.</source>
        <translation>壁紙を保存できませんでした。</translation>
    </message>
</context>
<context>
    <name>QRBlock</name>
    <message>
        <source>Others can scan this QR code in their Folvane X app to access this Book</source>
        <translation>このQRコードを使って、ブックを簡単に共有することができます</translation>
    </message>
    <message>
        <source>This text is too long to be shown as a QR code.</source>
        <translation>このテキストは長すぎるため、QRコードにできません。</translation>
    </message>
    <message>
        <source>DownloadQRCode Image</source>
        <translation>QRCode画像をダウンロード</translation>
    </message>
    <message>
        <source>Copy Universal Link URL</source>
        <translation>ユニバーサルリンクをコピー</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>The QR code could not be saved</source>
        <translation>QRコードを保存できませんでした</translation>
    </message>
    <message>
        <source>Picture saved in Gallery</source>
        <translation>ギャラリーに保存された画像</translation>
    </message>
</context>
<context>
    <name>QRDialog</name>
    <message>
        <source>Sharing is not available.</source>
        <translation>共有は利用できません。</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>共有</translation>
    </message>
    <message>
        <source>This text is too long to be shown as a QR code.</source>
        <translation>このテキストは長すぎるため、QRコードにできません。</translation>
    </message>
    <message>
        <source>Download%1 Image</source>
        <translation>%1画像をダウンロード</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>The QR code could not be saved</source>
        <translation>QRコードを保存できませんでした</translation>
    </message>
</context>
<context>
    <name>QRScanner</name>
    <message>
        <source>This picture could not be read.</source>
        <translation>この画像を読み込めませんでした。</translation>
    </message>
    <message>
        <source>No QR code was found in this picture.</source>
        <translation>この画像にQRコードが見つかりませんでした。</translation>
    </message>
    <message>
        <source>No camera is available on this computer.</source>
        <translation>このコンピューターにはカメラがありません。</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Align the QR code with the middle area</source>
        <translation>QRコードを中央のエリアに合わせてください</translation>
    </message>
    <message>
        <source>Album</source>
        <translation>Album</translation>
    </message>
</context>
<context>
    <name>QrDialog</name>
    <message>
        <source>Saved In : </source>
        <translation>保存先 : </translation>
    </message>
    <message>
        <source>Infinite</source>
        <translation>無制限</translation>
    </message>
    <message>
        <source>Duration for sharing</source>
        <translation>共有期間</translation>
    </message>
    <message>
        <source>Access Code</source>
        <translation>アクセスコード</translation>
    </message>
    <message>
        <source>Please Scan QR code to access this book</source>
        <translation>このフォルヴェインにアクセスするには、
QRコードをスキャンしてください</translation>
    </message>
</context>
<context>
    <name>QuestionBookArchiveLogic</name>
    <message>
        <source>The question books could not be exported.</source>
        <translation>クエスチョンブックを書き出せませんでした</translation>
    </message>
    <message>
        <source>Please pick a FQZ file</source>
        <translation>FQZファイルを選択してください</translation>
    </message>
</context>
<context>
    <name>QuestionBookBasicDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Create Question Book</source>
        <translation>クエスチョンブックの作成</translation>
    </message>
    <message>
        <source>Edit Question Book</source>
        <translation>クエスチョンブックの編集</translation>
    </message>
    <message>
        <source>Cover</source>
        <translation>カバー</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>カメラ</translation>
    </message>
    <message>
        <source>Photo Album</source>
        <translation>フォトアルバム</translation>
    </message>
    <message>
        <source>Default Cover</source>
        <translation>デフォルトカバー</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>タイトル</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>Minutes</source>
        <translation>分</translation>
    </message>
    <message>
        <source>Show results.</source>
        <translation>回答終了時に結果を表示する</translation>
    </message>
    <message>
        <source>Execution is permitted only once</source>
        <translation>実行は1回のみ許可</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>The question book could not be saved:</source>
        <translation>クエスチョンブックを保存できませんでした:</translation>
    </message>
</context>
<context>
    <name>QuestionBookBasicState</name>
    <message>
        <source>Title</source>
        <translation>タイトル</translation>
    </message>
    <message>
        <source> can not be empty!</source>
        <translation>を入力してください</translation>
    </message>
</context>
<context>
    <name>QuestionBookDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Add Questions</source>
        <translation>設問を追加</translation>
    </message>
    <message>
        <source>Search Questions</source>
        <translation>設問の検索</translation>
    </message>
</context>
<context>
    <name>QuestionBookLabels</name>
    <message>
        <source>%s Min</source>
        <translation>%s 分</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>Question</source>
        <translation>クエスチョン</translation>
    </message>
    <message>
        <source>EXAMINATION</source>
        <translation>試験</translation>
    </message>
    <message>
        <source>QUESTIONNAIRE</source>
        <translation>アンケート</translation>
    </message>
</context>
<context>
    <name>QuestionBookPage</name>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Add Questions</source>
        <translation>設問を追加</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
</context>
<context>
    <name>QuestionBookStartPage</name>
    <message>
        <source>EXAMINATION</source>
        <translation>試験</translation>
    </message>
    <message>
        <source>QUESTIONNAIRE</source>
        <translation>アンケート</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>%1 Min</source>
        <translation>%1 分</translation>
    </message>
    <message>
        <source>Number of %1</source>
        <translation>%1の数</translation>
    </message>
    <message>
        <source>Total Points</source>
        <translation>合計点</translation>
    </message>
    <message>
        <source>Execution is permitted only once</source>
        <translation>実行は1回のみ許可されています</translation>
    </message>
    <message>
        <source>Already answered(sending is pending).</source>
        <translation>すでに回答済み(送信保留中)です</translation>
    </message>
    <message>
        <source>Already answered.</source>
        <translation>すでに回答済みです</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Resume with saved data</source>
        <translation>保存したデータで再開</translation>
    </message>
    <message>
        <source>File has not been downloaded yet</source>
        <translation>ファイルはまだダウンロードされていません</translation>
    </message>
</context>
<context>
    <name>QuestionBooksTab</name>
    <message>
        <source>Question Books</source>
        <translation>クエスチョンブック</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>New question book</source>
        <translation>新しいクエスチョンブック</translation>
    </message>
    <message>
        <source>EXAMINATION</source>
        <translation>試験</translation>
    </message>
    <message>
        <source>QUESTIONNAIRE</source>
        <translation>アンケート</translation>
    </message>
    <message>
        <source>Import Book</source>
        <translation>ブックの読み込み</translation>
    </message>
    <message>
        <source>Publish</source>
        <translation>公開</translation>
    </message>
    <message>
        <source>Editor</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>書き出し</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>全選択</translation>
    </message>
    <message>
        <source>Unselect all</source>
        <translation>全選択解除</translation>
    </message>
</context>
<context>
    <name>QuestionBooksTabLogic</name>
    <message>
        <source>The question books could not be read:</source>
        <translation>クエスチョンブックを読み込めませんでした:</translation>
    </message>
    <message>
        <source>The question book could not be created:</source>
        <translation>クエスチョンブックを作成できませんでした:</translation>
    </message>
    <message>
        <source>The question book could not be saved:</source>
        <translation>クエスチョンブックを保存できませんでした:</translation>
    </message>
    <message>
        <source>The question books could not be deleted:</source>
        <translation>クエスチョンブックを削除できませんでした:</translation>
    </message>
    <message>
        <source>Published</source>
        <translation>公開しました</translation>
    </message>
    <message>
        <source>The question books could not be published:</source>
        <translation>クエスチョンブックを公開できませんでした:</translation>
    </message>
</context>
<context>
    <name>QuestionContentView</name>
    <message>
        <source>Unsupport </source>
        <translation>未対応 </translation>
    </message>
    <message>
        <source>This picture is too large to show: %1 × %2 pixels.</source>
        <translation>この画像は大きすぎるため表示できません（%1 × %2 ピクセル）。</translation>
    </message>
</context>
<context>
    <name>QuestionEditor</name>
    <message>
        <source>The picture &quot;%1&quot; cannot be read.</source>
        <translation>画像「%1」を読み込めません。</translation>
    </message>
    <message>
        <source>The picture &quot;%1&quot; cannot be read: %2</source>
        <translation>画像「%1」を読み込めません: %2</translation>
    </message>
    <message>
        <source>Detail is required.</source>
        <translation>設問は必須です。</translation>
    </message>
    <message>
        <source>There is following error.</source>
        <translation>次のエラーがあります</translation>
    </message>
</context>
<context>
    <name>QuestionEditorDialog</name>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Add Question</source>
        <translation>設問の追加</translation>
    </message>
    <message>
        <source>Please select a question type.</source>
        <translation>設問形式を選択してください</translation>
    </message>
    <message>
        <source>EXAMINATION</source>
        <translation>試験</translation>
    </message>
    <message>
        <source>QUESTIONNAIRE</source>
        <translation>アンケート</translation>
    </message>
</context>
<context>
    <name>QuestionEditorLogic</name>
    <message>
        <source>Edit Question [ %1 ]</source>
        <translation>設問編集 [ %1 ]</translation>
    </message>
    <message>
        <source>Create Question [ %1 ]</source>
        <translation>設問作成 [ %1 ]</translation>
    </message>
    <message>
        <source>The question could not be saved.</source>
        <translation>設問を保存できませんでした。</translation>
    </message>
</context>
<context>
    <name>QuestionEditorPage</name>
    <message>
        <source>Move</source>
        <translation>移動</translation>
    </message>
    <message>
        <source>Move (Alt+Up, Alt+Down)</source>
        <translation>移動 (Alt+↑、Alt+↓)</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Please input question detail.</source>
        <translation>ここに設問の文章をいれてください</translation>
    </message>
    <message>
        <source>Require the answer</source>
        <translation>回答を必須にする</translation>
    </message>
    <message>
        <source>Answer</source>
        <translation>回答</translation>
    </message>
    <message>
        <source>Each line is a canddiate answer. Select the checkbox for the correct answer.</source>
        <translation>１行１行が回答候補になります。正答には右側のチェックボックスを選択してください。</translation>
    </message>
    <message>
        <source>Each line is a canddiate answer.</source>
        <translation>１行１行が回答候補になります。</translation>
    </message>
    <message>
        <source>Please set the answers in the correct order from the top.</source>
        <translation>上から正しい順番になるように回答を設定してください</translation>
    </message>
    <message>
        <source>You can create a fill-blank question by clicking Add blank and correct answer input fields button.
The part where the number is enclosed in Half-width double brackets is the fill-blank answer column.</source>
        <translation>回答欄と正解入力欄を追加をクリックすると穴埋め問題を作成できます。
数字が半角２重括弧で囲まれた部分が穴埋め回答欄になります。</translation>
    </message>
    <message>
        <source>Change picture</source>
        <translation>画像を変更</translation>
    </message>
    <message>
        <source>Please tap on the picture to add a pin. The correct answer is shown with a green pin.</source>
        <translation>写真をタップしてピンを追加してください。 正解は緑色のピンで示されます。 </translation>
    </message>
    <message>
        <source>Add blank and correct answer input fields</source>
        <translation>回答欄と正解入力欄を追加</translation>
    </message>
    <message>
        <source>Add candidate answer</source>
        <translation>答の候補を追加</translation>
    </message>
    <message>
        <source>Each line is a canddiate answer. You can set it as the initial value by selecting the check box.</source>
        <translation>１行１行が回答候補になります。右側のチェックボックスを選択すると初期値として設定できます。</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>タイプ</translation>
    </message>
    <message>
        <source>Radio Button</source>
        <translation>ラジオボタン</translation>
    </message>
    <message>
        <source>CheckBox</source>
        <translation>チェックボックス</translation>
    </message>
    <message>
        <source>Drop Down</source>
        <translation>ドロップダウンリスト</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Please tap and enter text.</source>
        <translation>タップしてテキストを入力してください</translation>
    </message>
    <message>
        <source>Correct</source>
        <translation>正解</translation>
    </message>
    <message>
        <source>Correct paired answer</source>
        <translation>正しい回答の組</translation>
    </message>
    <message>
        <source>Input %1</source>
        <translation>回答欄 %1</translation>
    </message>
    <message>
        <source>Please input correct answer</source>
        <translation>正解を入力してください</translation>
    </message>
    <message>
        <source>Add value input field</source>
        <translation>正答欄を追加</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>タイトル</translation>
    </message>
    <message>
        <source>Correct Answer</source>
        <translation>正解</translation>
    </message>
</context>
<context>
    <name>QuestionImportLogic</name>
    <message>
        <source>Failed to import File</source>
        <translation>読み込めませんでした</translation>
    </message>
    <message>
        <source>Please pick a QBZ or FQZ or FVZ or FVX file</source>
        <translation>QBZファイル, FQZファイル, FVZファイルまたはFVXファイルを選択してください</translation>
    </message>
</context>
<context>
    <name>QuestionImportResultDialog</name>
    <message>
        <source>%i question updated</source>
        <translation>%i問更新しました</translation>
    </message>
    <message>
        <source>%i question load failed</source>
        <translation>%i問読み込みに失敗しました</translation>
    </message>
</context>
<context>
    <name>QuestionImportSuccessDialog</name>
    <message>
        <source>%i question loaded</source>
        <translation>%i問読み込みました</translation>
    </message>
</context>
<context>
    <name>QuestionReslutExportDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Download Question Result</source>
        <translation>試験/アンケート結果をダウンロード</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>期間</translation>
    </message>
    <message>
        <source>From</source>
        <translation>開始日</translation>
    </message>
    <message>
        <source>To</source>
        <translation>終了日</translation>
    </message>
    <message>
        <source>Download XLSX</source>
        <translation>XLSXをダウンロード</translation>
    </message>
    <message>
        <source>Download CSV</source>
        <translation>CSVをダウンロード</translation>
    </message>
</context>
<context>
    <name>QuestionResultExportLogic</name>
    <message>
        <source>Saved to %s</source>
        <translation>%sに保存されました</translation>
    </message>
    <message>
        <source>Failed to download</source>
        <translation>ダウンロードに失敗しました</translation>
    </message>
</context>
<context>
    <name>QuestionResultListBox</name>
    <message>
        <source>No results</source>
        <translation>結果なし</translation>
    </message>
    <message>
        <source>Book Name</source>
        <translation>ブック名</translation>
    </message>
    <message>
        <source>Revision number</source>
        <translation>リビジョン番号</translation>
    </message>
    <message>
        <source>Total Examinee</source>
        <translation>受験回数</translation>
    </message>
    <message>
        <source>Number of Respondents</source>
        <translation>回答者数</translation>
    </message>
    <message>
        <source>Average Point</source>
        <translation>平均点</translation>
    </message>
    <message>
        <source>Download Question Result</source>
        <translation>試験/アンケート結果をダウンロード</translation>
    </message>
</context>
<context>
    <name>QuestionResultsTab</name>
    <message>
        <source>Question Studio</source>
        <translation>クエスチョン スタジオ</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>EXAMINATION</source>
        <translation>試験</translation>
    </message>
    <message>
        <source>QUESTIONNAIRE</source>
        <translation>アンケート</translation>
    </message>
</context>
<context>
    <name>QuestionsTab</name>
    <message>
        <source>Question Studio</source>
        <translation>クエスチョン スタジオ</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>エクスポート</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>インポート</translation>
    </message>
    <message>
        <source>New question</source>
        <translation>新しい設問</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>Edit Questions</source>
        <translation>設問の一覧の編集</translation>
    </message>
    <message>
        <source>Search Questions</source>
        <translation>設問の検索</translation>
    </message>
    <message>
        <source>Editor</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>複製</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>全選択</translation>
    </message>
    <message>
        <source>Unselect all</source>
        <translation>全選択解除</translation>
    </message>
</context>
<context>
    <name>QuickShare</name>
    <message>
        <source>Please enter the user to share with.</source>
        <translation>共有先のユーザーを入力してください。</translation>
    </message>
    <message>
        <source>Books are not allowed to share to yourself!</source>
        <translation>自分のアカウントにブックを共有することはできません。</translation>
    </message>
    <message>
        <source>The book&apos;s sharing could not be read. Nothing was changed; please try again.</source>
        <translation>ブックの共有設定を読み込めませんでした。何も変更されていません。もう一度お試しください。</translation>
    </message>
</context>
<context>
    <name>QuickShareDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Quick Share</source>
        <translation>クイック共有</translation>
    </message>
    <message>
        <source>To</source>
        <translation>共有先</translation>
    </message>
    <message>
        <source>Permissions</source>
        <translation>権限</translation>
    </message>
</context>
<context>
    <name>ReceiverChip</name>
    <message>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
</context>
<context>
    <name>RemoveAccountDialog</name>
    <message>
        <source>This action will delete all stored folvanes and also delete your Folvane X service account. If you want to delete this account, please enter the account&apos;s email address in this field.</source>
        <translation>この動作を行うと、すべての保存されているフォルヴェインが削除され、Folvane Xサービスのアカウントも削除されます。このアカウントを削除する場合は、このフィールドにアカウントのメールアドレスを入力してください。</translation>
    </message>
    <message>
        <source>Email Address</source>
        <translation>メールアドレス</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
</context>
<context>
    <name>SQLIteService</name>
    <message>
        <source>The books of this account could not be made ready after the other account&apos;s use, so they are neither shown nor synchronised for now. Nothing of them is lost; the program tries again at the next refresh.</source>
        <translation>他のアカウントの使用後にこのアカウントのブックを準備できなかったため、現在は表示も同期もされません。ブックの内容は失われていません。次回の更新時に再試行します。</translation>
    </message>
</context>
<context>
    <name>SavedInText</name>
    <message>
        <source>Saved In : </source>
        <translation>保存先 : </translation>
    </message>
</context>
<context>
    <name>SearchLogic</name>
    <message>
        <source>This may consume more memory and slow down the application before completion.</source>
        <translation>メモリ使用量が増加し、アプリケーションの速度が低下する可能性があります。</translation>
    </message>
</context>
<context>
    <name>SearchPage</name>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>検索</translation>
    </message>
    <message>
        <source>Enable background PDF index</source>
        <translation>バックグラウンドPDFインデックスを有効にする</translation>
    </message>
    <message>
        <source>You can search Book, Section title and description, local files content (Web content excluded)</source>
        <translation>ブック、セクションのタイトルや説明フィールドおよびデバイス内のコンテンツを検索することができます。(Webコンテンツを除く)</translation>
    </message>
    <message>
        <source>Recent</source>
        <translation>履歴</translation>
    </message>
    <message>
        <source>Clear Search History</source>
        <translation>履歴を消去</translation>
    </message>
    <message>
        <source>FOLVANE</source>
        <translation>フォルヴェイン</translation>
    </message>
    <message>
        <source>SECTION</source>
        <translation>セクション</translation>
    </message>
    <message>
        <source>CONTENT</source>
        <translation>コンテンツ</translation>
    </message>
    <message>
        <source>Searching...</source>
        <translation>検索中...</translation>
    </message>
    <message>
        <source>Not Found</source>
        <translation>見つかりませんでした</translation>
    </message>
    <message>
        <source>Collapse</source>
        <translation>表示を減らす</translation>
    </message>
    <message>
        <source>Show All</source>
        <translation>全てを表示</translation>
    </message>
    <message>
        <source>Files left to scan: </source>
        <translation>スキャン中のファイル：&#x3000;</translation>
    </message>
</context>
<context>
    <name>SectionCopyDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>コピー</translation>
    </message>
    <message>
        <source>Copy Section</source>
        <translation>セクションをコピー</translation>
    </message>
</context>
<context>
    <name>SectionDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>SECTION TITLE</source>
        <translation>セクションタイトル</translation>
    </message>
    <message>
        <source>Put all file in one section</source>
        <translation>全てのファイルを１つのセクションに入れる</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>タイトル</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>説明</translation>
    </message>
    <message>
        <source>SECTION CONTENT</source>
        <translation>セクションコンテンツ</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>Enter URL</source>
        <translation>URLを入力</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Rename File</source>
        <translation>ファイル名の変更</translation>
    </message>
</context>
<context>
    <name>SectionDialogState</name>
    <message>
        <source> New Web Section</source>
        <translation> 新規Webセクション</translation>
    </message>
    <message>
        <source> New Section</source>
        <translation> 新規セクション</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>タイトル</translation>
    </message>
    <message>
        <source> can not be empty!</source>
        <translation>を入力してください</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>無題</translation>
    </message>
</context>
<context>
    <name>SectionImport</name>
    <message>
        <source>Please pick a FVZ or FVS file</source>
        <translation>FVZファイルまたはFVSファイルを選択してください</translation>
    </message>
    <message>
        <source>Failed to import File</source>
        <translation>読み込めませんでした</translation>
    </message>
    <message>
        <source>Import Complete</source>
        <translation>読み込みが完了しました</translation>
    </message>
    <message>
        <source>Success</source>
        <translation>成功しました</translation>
    </message>
    <message>
        <source>Import File</source>
        <translation>ファイルの読み込み</translation>
    </message>
</context>
<context>
    <name>SectionLogic</name>
    <message>
        <source>Not copied, the files are not downloaded: </source>
        <translation>ファイルがダウンロードされていないためコピーできません: </translation>
    </message>
    <message>
        <source>Could not copy: </source>
        <translation>コピーできませんでした: </translation>
    </message>
    <message>
        <source>Not added: </source>
        <translation>追加できませんでした: </translation>
    </message>
    <message>
        <source>Could not reach the server</source>
        <translation>サーバーに接続できませんでした</translation>
    </message>
</context>
<context>
    <name>SectionPage</name>
    <message>
        <source>More</source>
        <translation>その他</translation>
    </message>
    <message>
        <source>Smaller</source>
        <translation>小さく</translation>
    </message>
    <message>
        <source>Larger</source>
        <translation>大きく</translation>
    </message>
    <message>
        <source>Section size</source>
        <translation>セクションサイズ</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Click the &quot;+&quot; button to add various files you need.</source>
        <translation>「+」ボタンをクリックして必要な様々なファイルを追加してください。</translation>
    </message>
    <message>
        <source>Book not found</source>
        <translation>ブックが見つかりません</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Add Photos and Videos</source>
        <translation>写真やビデオを追加</translation>
    </message>
    <message>
        <source>Add Files</source>
        <translation>複数のファイルを追加</translation>
    </message>
    <message>
        <source>Add Website</source>
        <translation>Webサイトを追加</translation>
    </message>
    <message>
        <source>Import Section File</source>
        <translation>FolvaneXセクションファイル(.fvs)のインポート</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>Sort</source>
        <translation>並べ替え</translation>
    </message>
    <message>
        <source>Mapping View</source>
        <translation>マップビュー</translation>
    </message>
    <message>
        <source>Autoplay</source>
        <translation>自動再生</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>Reorder Mode</source>
        <translation>並べ替え</translation>
    </message>
    <message>
        <source>Saved In : </source>
        <translation>保存先 : </translation>
    </message>
    <message>
        <source>Are you sure you want to delete the selected items?</source>
        <translation>選択した項目を削除しますか?</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>無題</translation>
    </message>
</context>
<context>
    <name>SectionService</name>
    <message>
        <source>Copy Of%1</source>
        <translation>%1のコピー</translation>
    </message>
</context>
<context>
    <name>SectionsSelectDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>SelPicTile</name>
    <message>
        <source>Selected</source>
        <translation>選択済み</translation>
    </message>
</context>
<context>
    <name>SelectColorWidget</name>
    <message>
        <source>Circular Area</source>
        <translation>円形エリア</translation>
    </message>
    <message>
        <source>Rectangular Area</source>
        <translation>長方形エリア</translation>
    </message>
    <message>
        <source>Presets</source>
        <translation>プリセット</translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>カスタム</translation>
    </message>
</context>
<context>
    <name>SelectGroupDialog</name>
    <message>
        <source>Group</source>
        <translation>グループ</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Search group</source>
        <translation>グループの検索</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Contents cache</source>
        <translation>コンテンツキャッシュ</translation>
    </message>
    <message>
        <source>Show or hide workgroup tabs</source>
        <translation>ワークグループタブの表示／非表示</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Show creator name in the cover</source>
        <translation>ブックカバーに作成者の名前を表示</translation>
    </message>
    <message>
        <source>SECTION CONTENTS</source>
        <translation>セクションコンテンツ</translation>
    </message>
    <message>
        <source>Automatic download of shared book&apos;s contents</source>
        <translation>共有ブックのコンテンツを自動ダウンロード</translation>
    </message>
    <message>
        <source>Title when image/movie is imported</source>
        <translation>画像/動画の読み込み時のタイトル</translation>
    </message>
    <message>
        <source>Book Tab Setting</source>
        <translation>ブックリスト</translation>
    </message>
    <message>
        <source>PDF VIEWING BEHAVIOR</source>
        <translation>PDF閲覧時の動作</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>縦</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>横</translation>
    </message>
    <message>
        <source>Single Page</source>
        <translation>ページごと</translation>
    </message>
    <message>
        <source>Multiple Page</source>
        <translation>連続ページ</translation>
    </message>
    <message>
        <source>Scroll Direction</source>
        <translation>スクロール方向</translation>
    </message>
    <message>
        <source>Browse Mode</source>
        <translation>表示方法</translation>
    </message>
    <message>
        <source>VIDEO CAPTURE</source>
        <translation>ビデオ撮影</translation>
    </message>
    <message>
        <source>Compress Video</source>
        <translation>ビデオの圧縮する</translation>
    </message>
    <message>
        <source>Video Quality</source>
        <translation>ビデオ品質</translation>
    </message>
    <message>
        <source>DOCUMENT PREVIEW</source>
        <translation>ドキュメントのプレビュー</translation>
    </message>
    <message>
        <source>None</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>Preview service address</source>
        <translation>プレビューサービスのアドレス</translation>
    </message>
    <message>
        <source>The preview service receives a download link of each document it shows.</source>
        <translation>プレビューサービスには、表示する各ドキュメントのダウンロードリンクが送られます。</translation>
    </message>
    <message>
        <source>The preview service must be an http or https address.</source>
        <translation>プレビューサービスには http または https のアドレスを指定してください。</translation>
    </message>
    <message>
        <source>CONTENTS CACHE</source>
        <translation>コンテンツキャッシュ</translation>
    </message>
    <message>
        <source>Clear Cache</source>
        <translation>コンテンツキャッシュを削除</translation>
    </message>
    <message>
        <source>Clear Cache……</source>
        <translation>キャッシュ削除中……</translation>
    </message>
    <message>
        <source>Cache Cleared</source>
        <translation>キャッシュ削除完了</translation>
    </message>
</context>
<context>
    <name>SettingsModel</name>
    <message>
        <source>File Name</source>
        <translation>ファイル名</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>無題</translation>
    </message>
    <message>
        <source>GPS Position</source>
        <translation>位置情報</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>Vertical</source>
        <translation>縦</translation>
    </message>
    <message>
        <source>Horizontal</source>
        <translation>横</translation>
    </message>
    <message>
        <source>Single Page</source>
        <translation>ページごと</translation>
    </message>
    <message>
        <source>Multiple Page</source>
        <translation>連続ページ</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>低</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>中</translation>
    </message>
    <message>
        <source>High</source>
        <translation>高</translation>
    </message>
</context>
<context>
    <name>ShareBookInfoRow</name>
    <message>
        <source>Allow export</source>
        <translation>書き出し許可</translation>
    </message>
    <message>
        <source>Prohibit to export</source>
        <translation>書き出し禁止</translation>
    </message>
    <message>
        <source>calculating...</source>
        <translation>calculating...</translation>
    </message>
</context>
<context>
    <name>ShareDialog</name>
    <message>
        <source>The groups to share with could not be loaded.</source>
        <translation>共有先のグループを読み込めませんでした。</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>次へ</translation>
    </message>
    <message>
        <source>Sharing</source>
        <translation>共有</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>Member/Group</source>
        <translation>メンバー/グループ</translation>
    </message>
    <message>
        <source>Add Member/Group</source>
        <translation>メンバー追加</translation>
    </message>
    <message>
        <source>Member</source>
        <translation>メンバー</translation>
    </message>
    <message>
        <source>Permissions</source>
        <translation>権限</translation>
    </message>
    <message>
        <source>Please select the group.</source>
        <translation>グループを選択してください</translation>
    </message>
    <message>
        <source>Books are not allowed to share to yourself!</source>
        <translation>自分のアカウントにブックを共有することはできません。</translation>
    </message>
    <message>
        <source>Please generate an Access Code!</source>
        <translation>アクセスコードを生成してください</translation>
    </message>
    <message>
        <source>Please select workgroup!</source>
        <translation>ワークグループを選択してください</translation>
    </message>
    <message>
        <source>The book&apos;s sharing could not be read, so it cannot be changed now. Please close this dialog and try again.</source>
        <translation>このブックの共有設定を読み込めなかったため、今は変更できません。ダイアログを閉じて、もう一度お試しください。</translation>
    </message>
    <message>
        <source>The book&apos;s sharing is still being read. Please wait a moment.</source>
        <translation>このブックの共有設定を読み込んでいます。しばらくお待ちください。</translation>
    </message>
    <message>
        <source>Unlimited</source>
        <translation>制限なし</translation>
    </message>
    <message>
        <source>Select Workgroup</source>
        <translation>ワークグループを選択</translation>
    </message>
    <message>
        <source>Book Access Code QR Code</source>
        <translation>ブック アクセスコード のQRコード</translation>
    </message>
    <message numerus="yes">
        <source>… and %n more</source>
        <translation>
            <numerusform>… ほか %n 件</numerusform>
        </translation>
    </message>
    <message>
        <source>The sharing period must end after it begins.</source>
        <translation>共有期間の終了日時は開始日時より後にしてください。</translation>
    </message>
</context>
<context>
    <name>SharePage</name>
    <message>
        <source>The server did not answer as expected.</source>
        <translation>サーバーから正しい応答がありませんでした。</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Del</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>編集</translation>
    </message>
    <message>
        <source>Show QR Code</source>
        <translation>QRコードを表示</translation>
    </message>
    <message>
        <source>Shared by Access Code</source>
        <translation>アクセスコードで共有</translation>
    </message>
    <message>
        <source>Stop sharing</source>
        <translation>共有の停止</translation>
    </message>
    <message>
        <source>Stop sharing &quot;%1&quot; with everyone?</source>
        <translation>「%1」の共有をすべて停止しますか？</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>メニュー</translation>
    </message>
    <message>
        <source>Sharing</source>
        <translation>共有</translation>
    </message>
    <message>
        <source>Share books</source>
        <translation>ブックを共有</translation>
    </message>
    <message>
        <source>You can set each book&apos;s sharing setting in this.</source>
        <translation>ここで各ブックの共有設定を行うことができます</translation>
    </message>
    <message>
        <source>Book</source>
        <translation>ブック</translation>
    </message>
    <message>
        <source>Member/Group</source>
        <translation>メンバー/グループ</translation>
    </message>
    <message>
        <source>The shared books could not be loaded: %1</source>
        <translation>共有ブックを読み込めませんでした: %1</translation>
    </message>
    <message>
        <source>The sharing of &quot;%1&quot; could not be saved.</source>
        <translation>「%1」の共有設定を保存できませんでした。</translation>
    </message>
    <message>
        <source>The sharing of &quot;%1&quot; could not be stopped.</source>
        <translation>「%1」の共有を停止できませんでした。</translation>
    </message>
    <message>
        <source>Book Access Code QR Code</source>
        <translation>ブック アクセスコード のQRコード</translation>
    </message>
    <message>
        <source>Access code is copied in clipboard.</source>
        <translation>クリップボードにアクセスコードをコピーしました</translation>
    </message>
    <message>
        <source>There is no sharing target book, Please make the book first.</source>
        <translation>共有できるブックがありません。まずブックを作成してください。</translation>
    </message>
    <message>
        <source>The sharing of these books could not be saved: %1</source>
        <translation>次のブックの共有設定を保存できませんでした: %1</translation>
    </message>
    <message>
        <source>The sharing of these books could not be read, so they are not listed: %1</source>
        <translation>次のブックの共有を読み取れなかったため、一覧に表示していません: %1</translation>
    </message>
</context>
<context>
    <name>SharingTime</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Sharing Life Time</source>
        <translation>共有期間</translation>
    </message>
    <message>
        <source>From</source>
        <translation>共有開始</translation>
    </message>
    <message>
        <source>To</source>
        <translation>共有終了</translation>
    </message>
</context>
<context>
    <name>SignInFlow</name>
    <message>
        <source>Enter the name of your dedicated server: letters, digits and hyphens, such as &quot;acme&quot;.</source>
        <translation>専用サーバー名を入力してください（英数字とハイフン。例: acme）。</translation>
    </message>
    <message>
        <source>Password Error</source>
        <translation>パスワードエラー</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Passwords are inconsistent. Please confirm it.</source>
        <translation>パスワードが一致しません。再度入力してください。</translation>
    </message>
</context>
<context>
    <name>SignInModel</name>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Input Field can not be empty!</source>
        <translation>入力フィールドを入力してください</translation>
    </message>
    <message>
        <source>Invalid email address</source>
        <translation>無効なメールアドレス</translation>
    </message>
    <message>
        <source>Password length should be8 to32.</source>
        <translation>パスワードは8文字以上32文字以下で設定してください</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>ログイン</translation>
    </message>
    <message>
        <source>Sign Up</source>
        <translation>サインアップ</translation>
    </message>
    <message>
        <source>Login to your dedicated server</source>
        <translation>専用サーバーにログイン</translation>
    </message>
    <message>
        <source>Forgot Password</source>
        <translation>パスワードをお忘れの方はこちら</translation>
    </message>
    <message>
        <source>Verification Code</source>
        <translation>認証コード</translation>
    </message>
    <message>
        <source>Sign up with Invitation Code</source>
        <translation>招待コードでサインアップ</translation>
    </message>
    <message>
        <source>Reset Password</source>
        <translation>パスワードをリセット</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>バージョン</translation>
    </message>
</context>
<context>
    <name>SpinnerDialog</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>StudioAppBar</name>
    <message>
        <source>Menu</source>
        <translation>メニュー</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>全選択</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>完了</translation>
    </message>
</context>
<context>
    <name>StudioBookStore</name>
    <message>
        <source>The question book is no longer stored.</source>
        <translation>クエスチョンブックが保存されていません。</translation>
    </message>
    <message>
        <source>The question book could not be saved.</source>
        <translation>クエスチョンブックを保存できませんでした。</translation>
    </message>
    <message>
        <source>The list of question books could not be read again.</source>
        <translation>クエスチョンブックの一覧を再読み込みできませんでした。</translation>
    </message>
</context>
<context>
    <name>StudioDeleteConfirmation</name>
    <message>
        <source>Are you sure you want to delete the selected item?</source>
        <translation>選択したアイテムを削除してもよろしいですか？</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>StudioTabRow</name>
    <message>
        <source>Question</source>
        <translation>クエスチョン</translation>
    </message>
    <message>
        <source>Books</source>
        <translation>ブック</translation>
    </message>
    <message>
        <source>Question Result</source>
        <translation>試験/アンケート結果</translation>
    </message>
</context>
<context>
    <name>SwitchAccountDialog</name>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Switch Account</source>
        <translation>アカウント管理</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>ログアウト</translation>
    </message>
    <message>
        <source>Remove Account</source>
        <translation>アカウントの削除</translation>
    </message>
</context>
<context>
    <name>SwitchAccountRemoveDialog</name>
    <message>
        <source>Remove Account</source>
        <translation>アカウントの削除</translation>
    </message>
</context>
<context>
    <name>SwitchAccountRow</name>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
</context>
<context>
    <name>TabListLogic</name>
    <message>
        <source>Home Workgroup</source>
        <translation>マイワークグループ</translation>
    </message>
</context>
<context>
    <name>TransferWiring</name>
    <message>
        <source>Exporting…</source>
        <translation>エクスポート中…</translation>
    </message>
</context>
<context>
    <name>ViewerErrorView</name>
    <message>
        <source>This file cannot be shown.</source>
        <translation>このファイルは表示できません。</translation>
    </message>
    <message>
        <source>This file is empty: there is nothing to show.</source>
        <translation>このファイルは空です。表示する内容がありません。</translation>
    </message>
</context>
<context>
    <name>WebLinkCheck</name>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>URL can not be empty!</source>
        <translation>URLを入力してください</translation>
    </message>
</context>
<context>
    <name>WebViewerLogic</name>
    <message>
        <source>To display that content, Windows requires WebView2, please upgrade to latest Windows 11 version or install WebView2 at </source>
        <translation>コンテンツを表示するには、WindowsにWebView2が必要です。Windows 11の最新バージョンにアップグレードするか、WebView2をインストールしてください。 </translation>
    </message>
</context>
<context>
    <name>WorkgroupDialogs</name>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <source>Add Workgroup</source>
        <translation>追加 ワークグループ</translation>
    </message>
    <message>
        <source>Join Workgroup</source>
        <translation>参加 ワークグループ</translation>
    </message>
</context>
<context>
    <name>WorkgroupItem</name>
    <message>
        <source>Use Participation</source>
        <translation>参加申請</translation>
    </message>
    <message>
        <source>Workgroup</source>
        <translation>ワークグループ</translation>
    </message>
    <message>
        <source> QR Code</source>
        <translation> のQRコード</translation>
    </message>
    <message>
        <source>Invite User To Join Workgroup</source>
        <translation>ユーザーをワークグループに招待する</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Using this QR code, participants can easily apply to join the Workgroup</source>
        <translation>このQRコードを使って、ワークグループへの参加を簡単に申し込むことができます</translation>
    </message>
</context>
<context>
    <name>WorkgroupLogic</name>
    <message>
        <source>The workgroups could not be loaded: %1</source>
        <translation>ワークグループを読み込めませんでした: %1</translation>
    </message>
</context>
<context>
    <name>WorkgroupPage</name>
    <message>
        <source>Menu</source>
        <translation>メニュー</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>Workgroup</source>
        <translation>ワークグループ</translation>
    </message>
    <message>
        <source>Owned</source>
        <translation>所有している</translation>
    </message>
    <message>
        <source>Joined</source>
        <translation>参加している</translation>
    </message>
    <message>
        <source>Add Workgroup</source>
        <translation>ワークグループの追加</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>Join Workgroup</source>
        <translation>ワークグループに参加</translation>
    </message>
    <message>
        <source>Join</source>
        <translation>参加</translation>
    </message>
    <message>
        <source>This feature is not available for the current login account.</source>
        <translation>現在のログインアカウントでは、この機能はご利用いただけません。</translation>
    </message>
    <message>
        <source>Participate Workgroups</source>
        <translation>参加しているワークグループ</translation>
    </message>
    <message numerus="yes">
        <source>… and %n more</source>
        <translation>
            <numerusform>… ほか %n 件</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WorkgroupPopupMenu</name>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>Join</source>
        <translation>参加</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Workgroup Name</source>
        <translation>ワークグループ名</translation>
    </message>
    <message>
        <source>Workgroup</source>
        <translation>ワークグループ</translation>
    </message>
    <message>
        <source>You’re about to Join: </source>
        <translation>参加申請します: </translation>
    </message>
    <message>
        <source> can not be empty!</source>
        <translation>を入力してください</translation>
    </message>
    <message>
        <source>URL can not be empty!</source>
        <translation>URLを入力してください</translation>
    </message>
    <message>
        <source>This is not a workgroup link.</source>
        <translation>ワークグループのリンクではありません。</translation>
    </message>
</context>
<context>
    <name>WorkgroupTexts</name>
    <message>
        <source>owner</source>
        <translation>オーナー</translation>
    </message>
    <message>
        <source>Manage sharing privilege</source>
        <translation>共有権限管理者</translation>
    </message>
    <message>
        <source>No sharing privilege</source>
        <translation>共有権限なし</translation>
    </message>
    <message>
        <source>With sharing privilege</source>
        <translation>共有権限あり</translation>
    </message>
    <message>
        <source>invites you to join.</source>
        <translation>ワークグループへの参加を招待します</translation>
    </message>
    <message>
        <source>waiting for confirmation.</source>
        <translation>承認待ち</translation>
    </message>
    <message>
        <source>joining workgroup.</source>
        <translation>ワークグループへの参加</translation>
    </message>
    <message>
        <source>Invitation code has expired.</source>
        <translation>招待コードの有効期限が切れました</translation>
    </message>
    <message>
        <source>Joining has been expired.</source>
        <translation>参加期限が切れました</translation>
    </message>
    <message>
        <source>Invitation has been rejected.</source>
        <translation>招待が受け入れられませんでした</translation>
    </message>
    <message>
        <source>Joining has been rejected.</source>
        <translation>参加が受け入れられませんでした</translation>
    </message>
    <message>
        <source>My Workgroup</source>
        <translation>マイワークグループ</translation>
    </message>
    <message>
        <source>&apos;s Workgroup</source>
        <translation>のワークグループ</translation>
    </message>
    <message>
        <source>%1 (owner: %2)</source>
        <translation>%1（オーナー: %2）</translation>
    </message>
</context>
<context>
    <name>ShareSheet</name>
    <message>
        <source>The file to share is missing.</source>
        <translation>共有するファイルが見つかりません。</translation>
    </message>
    <message>
        <source>Copied to the clipboard; its folder is open.</source>
        <translation>クリップボードにコピーし、保存先のフォルダーを開きました。</translation>
    </message>
    <message>
        <source>Copied to the clipboard; saved at %1.</source>
        <translation>クリップボードにコピーし、%1 に保存しました。</translation>
    </message>
</context>
<context>
    <name>MessageLogic</name>
    <message>
        <source>The messages could not be loaded: %1</source>
        <translation>メッセージを読み込めませんでした: %1</translation>
    </message>
    <message>
        <source>The server did not answer as expected.</source>
        <translation>サーバーから正しい応答がありませんでした。</translation>
    </message>
</context>
<context>
    <name>LoadFailureBar</name>
    <message>
        <source>Try again</source>
        <translation>再試行</translation>
    </message>
</context>
</TS>
