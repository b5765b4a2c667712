import QtQuick
import Sunbulon

// The terms of service, opened from the consent line of the sign-up form.
LegalPage {
    objectName: "TermsOfServiceScreen"
    title: "شروط الخدمة"
    heading: "شروط الخدمة لتطبيق \"سنبلون\""

    readonly property string contactEmail: AppSettings.contactEmail

    blocks: [
        { kind: "section", text: "١. القبول بالشروط" },
        { kind: "paragraph", text: "باستخدامك تطبيق \"سنبلون\" فإنك توافق على شروط الخدمة هذه. وإذا كنت لا توافق عليها فلا يحق لك استخدام الخدمة." },

        { kind: "section", text: "٢. وصف الخدمة" },
        { kind: "paragraph", text: "تطبيق \"سنبلون\" أداة تساعد وكلاء المواد الغذائية في العراق على إدارة بيانات المشتركين لديهم وتنظيم توزيع الحصة التموينية رقمياً." },

        { kind: "section", text: "٣. حسابات المستخدمين" },
        { kind: "bullet", text: "يجب عليك تقديم معلومات دقيقة وصحيحة عند إنشاء حسابك." },
        { kind: "bullet", text: "أنت مسؤول عن الحفاظ على أمان كلمة المرور الخاصة بك." },

        { kind: "section", text: "٤. الاستخدام المسموح به" },
        { kind: "paragraph", text: "يجب استخدام الخدمة لأغراض مشروعة فقط، ويُحظر أي استخدام يخالف القوانين العراقية." },

        { kind: "section", text: "٥. إقرار ومسؤوليات المستخدم بصفته المتحكم بالبيانات" },
        { kind: "bullet", text: "أنت المتحكم في بيانات العوائل التي تدخلها في التطبيق." },
        { kind: "bullet", text: "تقرّ بأنك حصلت على جميع الموافقات والتخويلات اللازمة من الجهات المختصة ومن العوائل نفسها." },
        { kind: "bullet", text: "يعمل التطبيق والقائمون عليه معالجاً للبيانات وفق تعليماتك فقط." },
        { kind: "bullet", text: "تتحمل وحدك المسؤولية القانونية الكاملة عن جمع هذه البيانات، وتُخلي مسؤوليتنا من أي مطالبة تنشأ عن غياب تلك الموافقات." },

        { kind: "section", text: "٦. الملكية الفكرية" },
        { kind: "paragraph", text: "تبقى الخدمة وجميع محتوياتها ملكية حصرية لنا." },

        { kind: "section", text: "٧. حدود المسؤولية" },
        { kind: "paragraph", text: "تُقدَّم الخدمة «كما هي». وإلى الحد الذي يسمح به القانون، لا نتحمل المسؤولية عن أي أضرار مباشرة أو غير مباشرة تنشأ عن استخدامها، وتبقى مسؤوليتنا الإجمالية محدودة." },

        { kind: "section", text: "٨. إنهاء الخدمة" },
        { kind: "paragraph", text: "يحق لنا إنهاء حسابك أو تعليقه فوراً ودون إشعار مسبق إذا خالفت هذه الشروط." },

        { kind: "section", text: "٩. القانون الحاكم" },
        { kind: "paragraph", text: "تخضع هذه الشروط للقوانين العراقية، وتختص المحاكم العراقية المختصة بالفصل في أي نزاع ينشأ عنها." }

    // Without a contact address the page promises none: the last section is left out.
    ].concat(contactEmail.length > 0 ? [
        { kind: "section", text: "١٠. التواصل معنا" },
        { kind: "paragraph", text: "لأي أسئلة حول شروط الخدمة هذه، يمكنك مراسلتنا على البريد الإلكتروني: " + contactEmail }
    ] : [])
}
